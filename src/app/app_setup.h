// The application as the program runs it: its names, its icon, its font, and Qt's own dialog
// texts (the save dialog and its overwrite question) in Japanese. No display name is set: Qt
// would append it to every title, message boxes included, where the titles must be the
// program's own words.
#pragma once

#include <QIcon>
#include <QString>

class QTranslator;

namespace Unizelvino {

// The main window's caption, and the title of the messages that have none of their own.
inline const QString kProgramTitle = QStringLiteral("Zelvino店舗情報取得ソフト");

// The program's icon, built into the program.
QIcon ProgramIcon();

// Loads Qt's own Japanese texts (qtbase_ja.qm from Qt's translation folder, which Debian's
// qt6-translations-l10n fills) into translator and installs it. False when they are not there:
// Qt's dialogs then speak English and everything else still works.
bool InstallQtJapanese(QTranslator& translator);

// Names, desktop entry, icon and the font of every window of the running application. Call
// once the application object exists.
void SetUpApplication();

}  // namespace Unizelvino
