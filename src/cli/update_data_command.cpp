// zelvino-cli update-data: the reference tables of the program folder's database replaced by a
// newer database's, the output history kept.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/folder_in_use.h"
#include "cli/program_folder.h"
#include "common/file_identity.h"
#include "common/program_files.h"
#include "store/program_folder.h"
#include "store/reference_update.h"
#include "store/store.h"

namespace zlv::cli {
namespace {

namespace fs = std::filesystem;

void SayUpdating(const std::string& text) {
  std::fprintf(stderr, "zelvino-cli update-data: %s\n", text.c_str());
}

// A refusal's text ends a sentence before "何も変更していません。" follows.
std::string Sentence(std::string text) {
  // Appends "。" unless the text already ends with it. For example, "失敗" becomes "失敗。", and empty
  // text becomes just "。".
  constexpr std::string_view kStop = "。";
  if (text.size() < kStop.size() || text.compare(text.size() - kStop.size(), kStop.size(), kStop))
    text += kStop;
  return text;
}

}  // namespace

int UpdateDataCommand(const std::vector<std::string>& args) {
  const UpdateDataOptions options = ParseUpdateDataOptions(args);
  const fs::path folder = ProgramFolderPath(options.home);
  const fs::path databaseFile = ProgramFolder(folder).Database();
  std::error_code ec;
  // The error_code overload is used, so a filesystem error counts as a missing database instead of
  // throwing.
  if (!fs::is_regular_file(databaseFile, ec)) {
    SayUpdating("データベースが見つかりません: " + databaseFile.string());
    return kExitFailed;
  }
  // The source is the --from file when given, otherwise the installed database next to the
  // executable.
  const fs::path source = options.from ? fs::path(*options.from)
                                       : InstalledDatabase(ProcessFolderSearch().executableFolder);
  if (!options.from) {
    // This check is made only for the installed source. When both paths are the same file, the
    // command exits with kExitRows before locking; if the source has no identity, the check is
    // skipped.
    const auto identity = IdentityOf(source);
    if (identity && identity == IdentityOf(databaseFile)) {
      SayUpdating("このフォルダのデータベース " + databaseFile.string() +
                  " がインストールされたデータベースそのものです。更新するものはありません。");
      return kExitRows;
    }
  }
  // Held until the command returns: no run reads the tables while they are replaced.
  const FolderLock lock(folder, LockHolder::kCommandLine);
  if (const std::string problem = FolderLockProblem(lock, folder.string()); !problem.empty()) {
    SayUpdating(problem);
    return kExitFailed;
  }
  SayUpdating("参照データ（都道府県・市区町村・郵便番号）を " + source.string() + " から " +
              databaseFile.string() +
              " に取り込みます。書き出した店舗の履歴は残ります。rebuild-postal で作り直した"
              "郵便番号テーブルも置き換わります。");
  ReferenceUpdate update;
  try {
    // allowOlder passes --allow-older through, so an older source is reported as kOlder unless the
    // option is given.
    update = UpdateReferenceData(databaseFile, source, {.allowOlder = options.allowOlder});
  } catch (const StoreError& e) {
    // Sentence ends the store's message before "何も変更していません。" is appended.
    SayUpdating(Sentence(e.what()) + "何も変更していません。");
    return kExitFailed;
  }
  switch (update.outcome) {
    case ReferenceUpdate::Outcome::kRunRecorded:
      SayUpdating(
          "中断した取得が記録されているため、参照データを更新できません（その取得の位置が"
          "なくなるおそれがあります）。何も変更していません。zelvino-cli run --resume で"
          "続けて終えるか、zelvino-cli run --discard で破棄してから実行してください。");
      return kExitFailed;
    case ReferenceUpdate::Outcome::kOlder:
      SayUpdating("取り込むデータのデータ版 " + std::to_string(update.toVersion) +
                  " は、このフォルダのデータ版 " + std::to_string(update.fromVersion) +
                  " より古いため取り込みません。何も変更していません。古いデータに戻すときは "
                  "--allow-older を付けて実行してください。");
      return kExitFailed;
    case ReferenceUpdate::Outcome::kAlreadyCurrent:
      SayUpdating("参照データはすでに最新です（データ版 " + std::to_string(update.toVersion) +
                  "）。何も変更していません。");
      return kExitRows;
    case ReferenceUpdate::Outcome::kUpdated:
      break;
  }
  // Each changed table gets its own line before the version summary.
  for (const ReferenceTableChange& change : update.tables) SayUpdating(DescribeTableChange(change));
  SayUpdating("参照データを更新しました（データ版 " + std::to_string(update.fromVersion) + " → " +
              std::to_string(update.toVersion) +
              (update.toVersion < update.fromVersion ? "、古いデータ版に戻しました" : "") + "）。");
  return kExitRows;
}

}  // namespace zlv::cli
