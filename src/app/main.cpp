// Program entry: one copy per user, the window, the message loop. No command line is read.
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <exception>
#include <filesystem>

#include "app/frm_main.h"
#include "app/qt_prompts.h"
#include "app/single_instance.h"

int main(int argc, char** argv) {
  Unizelvino::SingleInstance instance;
  if (!instance.Acquired()) return 1;

  QApplication app(argc, argv);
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
    const std::filesystem::path programFolder =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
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
