#include "app/qt_prompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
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
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  MakeTopmost(box);
  box.exec();
}

void QtPrompts::Plain(QWidget* parent, const QString& text) {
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
  if (defaultButton >= 0 && defaultButton < static_cast<int>(pushed.size()))
    box.setDefaultButton(pushed[static_cast<std::size_t>(defaultButton)]);
  if (!pushed.empty()) box.setEscapeButton(pushed.back());
  MakeTopmost(box);
  box.exec();
  for (std::size_t i = 0; i < pushed.size(); ++i)
    if (box.clickedButton() == pushed[i]) return static_cast<int>(i);
  return static_cast<int>(pushed.size()) - 1;
}

QString QtPrompts::SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                const QString& proposedName) {
  QFileDialog dialog(parent, title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(filter);
  dialog.setSizeGripEnabled(true);
  // The overwrite question belongs to the dialog; the name typed is taken as it is.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.selectFile(proposedName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

bool QtPrompts::OpenWithDefaultProgram(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtPrompts::EditConnection(QWidget* parent, const std::filesystem::path& programFolder,
                               const QString& problem) {
  ConnectionDialog dialog(programFolder, problem, parent);
  return dialog.exec() == QDialog::Accepted;
}

void QtPrompts::Beep() { QApplication::beep(); }

void QtPrompts::Alert(QWidget* window) { QApplication::alert(window, 0); }

}  // namespace Unizelvino
