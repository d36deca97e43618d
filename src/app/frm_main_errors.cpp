// How the window reports a failure it could not prevent: a plain notice, and the window
// carries on.
#include "app/frm_main.h"
#include "app/frm_main_guarded.h"

namespace Unizelvino {

QString DatabaseErrorText(const char* detail) {
  return QStringLiteral(
             "データベースファイルを開けないか、データベースの処理に失敗しました。\n"
             "管理者に確認してください。\n\n") +
         QString::fromUtf8(detail);
}

QString UnexpectedErrorText(const char* detail) {
  return QStringLiteral("予期しないエラーが発生しました。\n\n") + QString::fromUtf8(detail);
}

void TFrmMain::ReportError(const QString& title, const QString& text) {
  prompts_->Information(this, title, text);
}

}  // namespace Unizelvino
