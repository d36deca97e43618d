// How the window reports a failure it could not prevent: a plain notice, and the window
// carries on.
#include "app/frm_main.h"
#include "app/frm_main_guarded.h"

namespace Unizelvino {
namespace {

// What the system said, in its own words (often English), set apart after the message.
QString WithDetail(const QString& message, const char* detail) {
  const QString text = QString::fromUtf8(detail).trimmed();
  return text.isEmpty() ? message
                        : message + QStringLiteral("\n\n（") + text + QStringLiteral("）");
}

const QString kDatabaseErrorLead = QStringLiteral(
    "データベースファイルを開けないか、データベースの処理に失敗しました。\n"
    "管理者に確認してください。");

}  // namespace

QString DatabaseErrorText(const char* detail) { return WithDetail(kDatabaseErrorLead, detail); }

QString UnexpectedErrorText(const char* detail) {
  return WithDetail(QStringLiteral("予期しないエラーが発生しました。"), detail);
}

void TFrmMain::ReportError(const QString& title, const QString& text) {
  prompts_->Information(this, title, text);
}

// The run protocol's message already names what failed, the system's words in parentheses.
void TFrmMain::ReportDatabaseRefusal(const zlv::SessionResult& refusal) {
  ReportError(kDatabaseErrorTitle, kDatabaseErrorLead + QStringLiteral("\n\n") +
                                       QString::fromStdString(refusal.message));
}

}  // namespace Unizelvino
