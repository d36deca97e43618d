/*
 * A self-deleting, resizable dialog shows the manual file in a text browser, with one close button
 * that rejects the dialog.
 */
#include "app/manual_window.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/app_setup.h"
#include "store/program_folder.h"

namespace Unizelvino {

// The path is found from the folder of the running executable, not from the program folder.
std::filesystem::path InstalledManualPath() {
  return zlv::InstalledDataFolder(zlv::ProcessFolderSearch().executableFolder) / "manual.html";
}

ManualWindow::ManualWindow(const std::filesystem::path& manual, QWidget* parent) : QDialog(parent) {
  setWindowTitle(kProgramTitle + QStringLiteral(" マニュアル"));
  // Qt deletes the dialog once it closes, so a pointer kept to it, or to browser, must not be used
  // after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setSizeGripEnabled(true);
  resize(760, 600);
  auto* layout = new QVBoxLayout(this);
  browser = new QTextBrowser(this);
  browser->setAccessibleName(QStringLiteral("マニュアル"));
  // Links within the manual move within it; a link out of it goes to the desktop's browser.
  browser->setOpenExternalLinks(true);
  // decodeName turns the path's local 8-bit bytes into a QString for the file URL.
  browser->setSource(QUrl::fromLocalFile(QFile::decodeName(manual.c_str())));
  layout->addWidget(browser);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

}  // namespace Unizelvino
