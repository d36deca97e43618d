/*
 * Implements UserPrompts with Qt dialogs that block until answered. Each message box starts with
 * no standard buttons and gets its own captioned ones. All except Plain go through MakeTopmost to
 * become application-modal and stay on top. SaveFileName runs a QFileDialog in which choosing
 * another filter rewrites the typed name's extension through PatternExtension and
 * WithTypeExtension. It returns the chosen path together with that filter's index in fileTypes.
 */
#include "app/qt_prompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "app/app_setup.h"
#include "app/connection_dialog.h"

namespace Unizelvino {
namespace {

void MakeTopmost(QMessageBox& box) {
  // Modality first: QMessageBox::setWindowModality sets the box's parent again, which resets
  // its window flags.
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

}  // namespace

void QtPrompts::Information(QWidget* parent, const QString& title, const QString& text) {
  // Starting with NoButton and adding a captioned button keeps the caption exactly "OK" whatever
  // the platform's translation of the standard button.
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  MakeTopmost(box);
  box.exec();
}

void QtPrompts::Warning(QWidget* parent, const QString& title, const QString& text,
                        const QString& details) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  if (!details.isEmpty()) box.setDetailedText(details);
  MakeTopmost(box);
  box.exec();
}

void QtPrompts::Plain(QWidget* parent, const QString& text) {
  // Unlike the other boxes this one skips MakeTopmost, so it is not forced on top.
  QMessageBox box(QMessageBox::NoIcon, kProgramTitle, text, QMessageBox::NoButton, parent);
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
}

bool QtPrompts::Question(QWidget* parent, const QString& title, const QString& text,
                         bool noIsDefault) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
  box.setDefaultButton(noIsDefault ? no : yes);
  // Escape or closing the box counts as No, so any answer other than clicking Yes returns false.
  box.setEscapeButton(no);
  MakeTopmost(box);
  box.exec();
  return box.clickedButton() == yes;
}

int QtPrompts::Choose(QWidget* parent, const QString& title, const QString& text,
                      const QStringList& buttons, int defaultButton) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  std::vector<QPushButton*> pushed;
  for (const QString& caption : buttons)
    pushed.push_back(box.addButton(caption, QMessageBox::ActionRole));
  // An out-of-range defaultButton, such as -1, leaves the default to Qt.
  if (defaultButton >= 0 && defaultButton < static_cast<int>(pushed.size()))
    box.setDefaultButton(pushed[static_cast<std::size_t>(defaultButton)]);
  // The last caption is the escape button, so Escape or closing returns its index.
  if (!pushed.empty()) box.setEscapeButton(pushed.back());
  MakeTopmost(box);
  box.exec();
  for (std::size_t i = 0; i < pushed.size(); ++i)
    if (box.clickedButton() == pushed[i]) return static_cast<int>(i);
  // Fallback when no added button matches: the last index, for example 2 with three captions, or
  // -1 when buttons is empty.
  return static_cast<int>(pushed.size()) - 1;
}

namespace {

// The extension a file type's pattern gives ("Excel ブック (*.xlsx)": ".xlsx"); empty for none.
QString PatternExtension(const QString& fileType) {
  // For "Excel ブック (*.xlsx)", mid starts two characters after "(*." begins, at the dot, and stops
  // before ")", giving ".xlsx"; a type without "(*." or without ")" after it gives an empty
  // string.
  const qsizetype star = fileType.lastIndexOf(QStringLiteral("(*."));
  const qsizetype close = star < 0 ? -1 : fileType.indexOf(')', star);
  return close < 0 ? QString() : fileType.mid(star + 2, close - star - 2);
}

// The name with the extension of one of the types changed to that of type; any other name as it
// is.
QString WithTypeExtension(const QString& name, const QStringList& fileTypes, const QString& type) {
  const qsizetype dot = name.lastIndexOf('.');
  // A name without a dot, or whose last dot is in a folder part, is left unchanged.
  if (dot < 0 || dot < name.lastIndexOf('/')) return name;
  const QString extension = name.mid(dot);
  for (const QString& known : fileTypes) {
    // Only an extension belonging to one of the offered types is replaced, case-insensitively, so
    // "out.XLSX" switched to a CSV type becomes "out.csv" while "out.txt" stays as it is.
    if (extension.compare(PatternExtension(known), Qt::CaseInsensitive) == 0)
      return name.left(dot) + PatternExtension(type);
  }
  return name;
}

}  // namespace

UserPrompts::SaveChoice QtPrompts::SaveFileName(QWidget* parent, const QString& title,
                                                const QStringList& fileTypes, int fileType,
                                                const QString& folder,
                                                const QString& proposedName) {
  QFileDialog dialog(parent, title);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(fileTypes);
  // An out-of-range fileType leaves the filter the dialog picks itself.
  if (fileType >= 0 && fileType < fileTypes.size()) dialog.selectNameFilter(fileTypes[fileType]);
  dialog.setSizeGripEnabled(true);
  // The overwrite question belongs to the dialog; the name typed is taken as it is.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.selectFile(proposedName);
  // Another file type changes the extension of the name typed so far, so that the name shown
  // is the file that will be written.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog, &fileTypes](const QString& type) {
                     // The lambda looks for the dialog's line edit named "fileNameEdit"; when no
                     // such child exists, the typed name is left as it is.
                     auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                     if (nameEdit)
                       nameEdit->setText(WithTypeExtension(nameEdit->text(), fileTypes, type));
                   });
  // A cancelled dialog returns a default-constructed SaveChoice.
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  // indexOf gives -1 when the selected filter is not one of fileTypes.
  return {files.isEmpty() ? QString() : files.front(),
          static_cast<int>(fileTypes.indexOf(dialog.selectedNameFilter()))};
}

bool QtPrompts::OpenWithDefaultProgram(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtPrompts::EditConnection(QWidget* parent, const std::filesystem::path& programFolder,
                               const QString& problem) {
  ConnectionDialog dialog(programFolder, problem, parent);
  // Only an accepted connection dialog yields true.
  return dialog.exec() == QDialog::Accepted;
}

void QtPrompts::Beep() { QApplication::beep(); }

// A duration of 0 keeps the alert until the window is activated.
void QtPrompts::Alert(QWidget* window) { QApplication::alert(window, 0); }

}  // namespace Unizelvino
