// The manual, opened from the window by F1 and the help button.
#include <QFile>
#include <system_error>

#include "app/frm_main.h"
#include "app/manual_window.h"

namespace Unizelvino {

void TFrmMain::ShowManual() {
  if (!manualWindow_) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(manualFile, error)) {
      prompts_->Information(this, QStringLiteral("ヘルプ"),
                            QStringLiteral("マニュアルが見つかりません。\n探した場所: %1")
                                .arg(QFile::decodeName(manualFile.c_str())));
      return;
    }
    manualWindow_ = new ManualWindow(manualFile, this);
  }
  manualWindow_->show();
  manualWindow_->raise();
  manualWindow_->activateWindow();
}

}  // namespace Unizelvino
