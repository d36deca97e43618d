#include "output/own_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace zlv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOutputRole = "出力ファイル";

bool IsProgram(const struct stat& status) {
  return S_ISREG(status.st_mode) && (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// Every program of the folder by identity: an executable anywhere else that is a hard link to
// one of them is the same file, whatever its name.
bool IsProgramOfFolder(const fs::path& root, const FileIdentity& identity) {
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(root.c_str()), ::closedir);
  if (!folder) return false;
  while (const dirent* entry = ::readdir(folder.get())) {
    struct stat status {};
    if (::stat((root / entry->d_name).c_str(), &status) != 0 || !IsProgram(status)) continue;
    if (status.st_dev == identity.device && status.st_ino == identity.inode) return true;
  }
  return false;
}

bool IsRunningProgram(const FileIdentity& identity) {
  struct stat status {};
  return ::stat("/proc/self/exe", &status) == 0 && status.st_dev == identity.device &&
         status.st_ino == identity.inode;
}

}  // namespace

bool IsOwnFile(const ProgramFolder& folder, const FileIdentity& identity) {
  for (const fs::path& file : folder.OwnFiles()) {
    if (IdentityOf(file) == identity) return true;
  }
  // A name not made yet cannot be a program.
  if (!identity.name.empty()) return false;
  return IsRunningProgram(identity) || IsProgramOfFolder(folder.Root(), identity);
}

std::string OwnFileProblem(const ProgramFolder& folder, const UserFileTarget& chosen,
                           std::string_view role) {
  if (!chosen.problem.empty()) return chosen.problem;
  if (!IsOwnFile(folder, chosen.identity)) return {};
  return std::string(role) + " " + chosen.target.string() +
         " はこのプログラムが使うファイルのため指定できません。別の名前を指定してください。";
}

std::string OwnFileProblem(const fs::path& programFolder, const fs::path& outFile) {
  return OwnFileProblem(ProgramFolder(programFolder), ResolveUserFile(outFile, kOutputRole),
                        kOutputRole);
}

}  // namespace zlv
