// Everything the window asks of the user or hands to the desktop, behind one interface so that
// tests can answer message boxes and the save dialog and watch the end-of-run signals.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>

class QWidget;

namespace Unizelvino {

class UserPrompts {
 public:
  virtual ~UserPrompts() = default;
  // A notice: information icon, OK button, topmost.
  virtual void Information(QWidget* parent, const QString& title, const QString& text) = 0;
  // A warning: warning icon, OK button, topmost; details (the system's own words) behind the
  // box's details button when not empty.
  virtual void Warning(QWidget* parent, const QString& title, const QString& text,
                       const QString& details) = 0;
  // A plain message: no icon, OK button, the application's title. Used by the maintenance
  // buttons; by default shown as a notice.
  virtual void Plain(QWidget* parent, const QString& text) { Information(parent, QString(), text); }
  // A question: question icon, Yes and No, topmost. True only for Yes.
  virtual bool Question(QWidget* parent, const QString& title, const QString& text,
                        bool noIsDefault) = 0;
  // A question with the given buttons (question icon, topmost); the index of the one pressed.
  // Escape presses the last.
  virtual int Choose(QWidget* parent, const QString& title, const QString& text,
                     const QStringList& buttons, int defaultButton) = 0;
  // The save dialog (asks before overwriting) opened in folder, offering the file types,
  // fileType shown first; the chosen path (empty when cancelled) and the file type chosen.
  struct SaveChoice {
    QString path;
    int fileType = 0;
  };
  virtual SaveChoice SaveFileName(QWidget* parent, const QString& title,
                                  const QStringList& fileTypes, int fileType, const QString& folder,
                                  const QString& proposedName) = 0;
  // Hands the file to the desktop's default program; false when nothing could be started.
  virtual bool OpenWithDefaultProgram(const QString& path) = 0;
  // The connection settings dialog (接続先の設定) for the settings of programFolder; problem
  // says why it opened by itself, empty when the user asked for it. True when it saved.
  virtual bool EditConnection(QWidget* parent, const std::filesystem::path& programFolder,
                              const QString& problem) = 0;
  // The system's attention sound, and the flashing of the program's taskbar button.
  virtual void Beep() = 0;
  virtual void Alert(QWidget* window) = 0;
};

}  // namespace Unizelvino
