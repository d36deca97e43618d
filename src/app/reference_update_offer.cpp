/*
 * Offers, at start-up, to copy newer reference data from the installed database into the program
 * folder's database. Both data versions are read first, and the question is asked only when the
 * installed version beats both the folder's own and the last declined one. A refusal stores the
 * installed version as declined in the settings file. Acceptance runs UpdateReferenceData and
 * reports its outcome. Store errors end the offer with at most a message.
 */
#include "app/reference_update_offer.h"

#include <QString>
#include <string>

#include "common/program_files.h"
#include "common/settings.h"
#include "store/reference_update.h"
#include "store/store.h"

namespace Unizelvino {
namespace {

const QString kUpdateTitle = QStringLiteral("参照データの更新");

// A missing or non-numeric value counts as 0, so then any installed version above the folder's own
// is offered; std::stoi's invalid_argument and out_of_range both derive from std::exception.
int DeclinedVersion(const std::filesystem::path& settings) {
  const auto value = zlv::ReadIniValue(settings, "Data", "DeclinedVersion");
  if (!value) return 0;
  try {
    return std::stoi(*value);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

void OfferReferenceUpdate(QWidget* parent, UserPrompts& prompts,
                          const std::filesystem::path& programFolder,
                          const std::filesystem::path& installedDatabase) {
  if (installedDatabase.empty()) return;
  const zlv::ProgramFolder folder(programFolder);
  int installed = 0;
  int own = 0;
  try {
    installed = zlv::ReadDataVersion(installedDatabase);
    own = zlv::ReadDataVersion(folder.Database());
  } catch (const zlv::StoreError&) {
    // An unreadable installed file is no reason to hold up the start; a run meets the
    // folder's own database and says what is wrong with it.
    return;
  }
  // With installed 5, own 4 and declined 5 nothing is asked; an installed 6 would be.
  if (installed <= own || installed <= DeclinedVersion(folder.Settings())) return;

  const QString question =
      QStringLiteral(
          "新しい参照データ（郵便番号など）があります。更新しますか？\n"
          "書き出した店舗の履歴は残ります。郵便番号テーブルを作り直していた場合は、"
          "それも置き換わります。\n\n") +
      QStringLiteral(
          "インストールされたデータ: %1（データ版 %2）\nこのフォルダのデータ: %3（データ版 %4）")
          .arg(QString::fromStdString(installedDatabase.string()))
          .arg(installed)
          .arg(QString::fromStdString(folder.Database().string()))
          .arg(own);
  // false makes Yes the default button.
  if (!prompts.Question(parent, kUpdateTitle, question, false)) {
    // If the declined version cannot be written, the user is told that the same question will come
    // back at the next start.
    if (!zlv::WriteIniValue(folder.Settings(), "Data", "DeclinedVersion",
                            std::to_string(installed))) {
      prompts.Information(parent, kUpdateTitle,
                          QStringLiteral("設定ファイル %1 に書き込めないため、次の起動でも"
                                         "お尋ねします。")
                              .arg(QString::fromStdString(folder.Settings().string())));
    }
    return;
  }
  zlv::ReferenceUpdate update;
  try {
    // A StoreError here is shown with its own text, and the function returns without a summary.
    update = zlv::UpdateReferenceData(folder.Database(), installedDatabase);
  } catch (const zlv::StoreError& e) {
    prompts.Information(
        parent, kUpdateTitle,
        QString::fromStdString(e.what()) + QStringLiteral("\n何も変更していません。"));
    return;
  }
  QString done;
  switch (update.outcome) {
    case zlv::ReferenceUpdate::Outcome::kRunRecorded:
      prompts.Information(
          parent, kUpdateTitle,
          QStringLiteral("中断した取得が記録されているため、参照データを更新できません。"
                         "何も変更していません。\n中断した取得を続けて終えるか破棄してから、"
                         "次の起動で更新してください。"));
      return;
    case zlv::ReferenceUpdate::Outcome::kAlreadyCurrent:
    case zlv::ReferenceUpdate::Outcome::kOlder:  // only a newer version is offered
      return;
    case zlv::ReferenceUpdate::Outcome::kUpdated:
      break;
  }
  // Reached only for kUpdated, since every other outcome returns above.
  done = QStringLiteral("参照データを更新しました（データ版 %1 → %2）。")
             .arg(update.fromVersion)
             .arg(update.toVersion);
  // One line for each changed reference table, worded by zlv::DescribeTableChange.
  for (const zlv::ReferenceTableChange& change : update.tables)
    done += QStringLiteral("\n") + QString::fromStdString(zlv::DescribeTableChange(change));
  prompts.Information(parent, kUpdateTitle, done);
}

}  // namespace Unizelvino
