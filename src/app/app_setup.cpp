#include "app/app_setup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/app_fonts.h"
namespace Unizelvino {

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {48, 256}) icon.addFile(QStringLiteral(":/icons/zelvino-%1.png").arg(size));
  return icon;
}

bool InstallQtJapanese(QTranslator& translator) {
  if (!translator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  return QCoreApplication::installTranslator(&translator);
}

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("zelvino"));
  // The desktop entry zelvino.desktop: the taskbar finds the program's name and icon there.
  QGuiApplication::setDesktopFileName(QStringLiteral("zelvino"));
  QApplication::setWindowIcon(ProgramIcon());
  // Message boxes and the other dialogs are windows of their own, which take no font from the
  // main window; left to the system's choice for Japanese they get a fixed-pitch face.
  QApplication::setFont(WindowFont());
}

}  // namespace Unizelvino
