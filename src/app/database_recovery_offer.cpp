/*
 * Examines the database first, and returns kSound without asking when it is not broken. Otherwise
 * it asks the user, giving the damage's reason. On yes it calls RecoverDatabase with the installed
 * database and the current time, shows DescribeRecovery's text and returns kRecovered.
 */
#include "app/database_recovery_offer.h"

#include <QString>
#include <chrono>

#include "store/database_recovery.h"
#include "store/store.h"

namespace Unizelvino {
namespace {

const QString kRecoveryTitle = QStringLiteral("データベースの修復");

}  // namespace

DatabaseRecoveryOffer OfferDatabaseRecovery(QWidget* parent, UserPrompts& prompts,
                                            const std::filesystem::path& database,
                                            const std::filesystem::path& installedDatabase) {
  const zlv::DatabaseDamage damage = zlv::ExamineDatabase(database);
  if (!damage.broken) return DatabaseRecoveryOffer::kSound;
  const QString question =
      QStringLiteral(
          "データベース %1 が壊れているため使えません（%2）。\n\n"
          "壊れたファイルを日時付きの名前で残し、インストールされたデータベースから始め直し"
          "ますか？\n書き出した店舗の履歴は、読める分を引き継ぎます。壊れたデータベースで"
          "中断した取得は続けられません（出力ファイルはそのまま残ります）。\n\n"
          "［いいえ］ではこのまま起動します。データベースを使う操作はエラーになり、次の起動でも"
          "お尋ねします（zelvino-cli recover-data でも始め直せます）。")
          .arg(QString::fromStdString(database.string()), QString::fromStdString(damage.reason));
  // A no leaves the file as it is and returns kDeclined.
  if (!prompts.Question(parent, kRecoveryTitle, question, false))
    return DatabaseRecoveryOffer::kDeclined;
  try {
    const zlv::DatabaseRecovery recovery =
        zlv::RecoverDatabase(database, installedDatabase, std::chrono::system_clock::now());
    prompts.Information(parent, kRecoveryTitle,
                        QString::fromStdString(zlv::DescribeRecovery(recovery, installedDatabase)));
    return DatabaseRecoveryOffer::kRecovered;
  } catch (const zlv::StoreError& e) {
    prompts.Information(
        parent, kRecoveryTitle,
        QString::fromStdString(e.what()) + QStringLiteral("。\nデータベースは変更していません。"));
    return DatabaseRecoveryOffer::kDeclined;
  }
}

}  // namespace Unizelvino
