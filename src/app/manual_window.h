// The program's manual (manual.html, installed beside the shipped database) in a window of its
// own, so that no browser is needed. Modeless: the user reads it while using the main window.
#pragma once

#include <QDialog>
#include <filesystem>

class QTextBrowser;

namespace Unizelvino {

// Where this executable's manual is installed: build/share/zelvino in a build tree,
// /usr/share/zelvino when installed.
std::filesystem::path InstalledManualPath();

class ManualWindow : public QDialog {
  Q_OBJECT

 public:
  ManualWindow(const std::filesystem::path& manual, QWidget* parent);

  QTextBrowser* browser = nullptr;
};

}  // namespace Unizelvino
