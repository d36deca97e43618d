#include "scrape/own_files.h"

#include <array>
#include <system_error>

namespace zlv {
namespace {

namespace fs = std::filesystem;

// The path with every link resolved, as far as the path exists (a new file has no target yet).
fs::path Resolved(const fs::path& file) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(file, ec);
  const fs::path resolved = fs::weakly_canonical(ec ? file : absolute, ec);
  return ec ? file.lexically_normal() : resolved;
}

bool IsProgram(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  return !ec && fs::is_regular_file(status) &&
         (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                  fs::perms::others_exec)) != fs::perms::none;
}

}  // namespace

std::string OwnFileProblem(const fs::path& programFolder, const fs::path& outFile) {
  static constexpr std::array<const char*, 11> kOwnFiles = {
      "db/zlv_data.db", "db/zlv_data.db-journal", "db/zlv_data.db-wal", "db/zlv_data.db-shm",
      "db/zlv.ini",     "db/zlv.lock",            "db/tmp.dat",         "db/tmp.dat.part",
      "tmp.dat",        "tmp.dat.part",           "err.txt"};
  const fs::path chosen = Resolved(outFile);
  bool own = false;
  for (const char* name : kOwnFiles) own = own || chosen == Resolved(programFolder / name);
  own = own || (chosen.parent_path() == Resolved(programFolder) && IsProgram(chosen));
  if (!own) return {};
  return "出力ファイル " + outFile.string() +
         " はこのプログラムが使うファイルのため指定できません。別の名前を指定してください。";
}

}  // namespace zlv
