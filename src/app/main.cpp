// Program entry: one program per program folder, the window, the message loop. No command line
// is read.
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <exception>
#include <filesystem>

#include "app/frm_main.h"
#include "app/qt_prompts.h"
#include "common/folder_lock.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::filesystem::path programFolder =
      QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  // Held for the window's life. A second window leaves silently; a command-line run working on
  // the folder is named. Without db/ there is nothing to lock, and the window reports the
  // missing database itself.
  const zlv::FolderLock lock(programFolder, zlv::LockHolder::kWindow);
  if (lock.state() == zlv::FolderLock::State::kInUse) {
    if (lock.holder() == zlv::LockHolder::kCommandLine) {
      QMessageBox::information(
          nullptr, QStringLiteral("Zelvino店舗情報取得ソフト"),
          QStringLiteral("コマンドラインの取得処理がこのプログラムフォルダを使用中です。\n"
                         "その処理が終わってから起動してください。"));
    }
    return 1;
  }

  QApplication::setApplicationName(QStringLiteral("zelvino"));
  QApplication::setApplicationDisplayName(QStringLiteral("Zelvino店舗情報取得ソフト"));
  QGuiApplication::setDesktopFileName(QStringLiteral("zelvino"));
  QTranslator qtTranslations;
  if (qtTranslations.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtTranslations);
  }

  int exitCode = 0;
  try {
    Unizelvino::TFrmMain window(programFolder, std::make_unique<Unizelvino::QtPrompts>());
    QObject::connect(
        &window, &Unizelvino::TFrmMain::applicationEndRequested, &app,
        [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    window.show();
    exitCode = QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QString(), QString::fromUtf8(error.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, QString(), QString());
  }
  return exitCode;
}
