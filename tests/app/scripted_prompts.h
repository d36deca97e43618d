// The user, as a script: answers for the questions and the save dialog, handed out in order,
// and a log of everything the window asked or handed to the desktop, in order.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/user_prompts.h"

namespace zlv::test {

struct Prompt {
  explicit Prompt(std::string kind, QString title = {}, QString text = {}, bool noIsDefault = false,
                  QString filter = {})
      : kind(std::move(kind)),
        title(std::move(title)),
        text(std::move(text)),
        noIsDefault(noIsDefault),
        filter(std::move(filter)) {}
  std::string kind;  // "info", "warning", "question", "choice", "save", "open", "connection",
                     // "beep", "alert"
  QString title;
  QString text;  // message text; for "save" the proposed name; for "open" the path
  bool noIsDefault = false;
  QString filter;    // "save" only: the file types, joined by ";;"
  int fileType = 0;  // "save" only: the file type shown first
  QString folder;    // "save" only: the folder it opened in
  QString details;   // "warning" only: the text behind the details button
};

class ScriptedPrompts : public Unizelvino::UserPrompts {
 public:
  // An answer to the next question; the action runs while the question is "open".
  void AnswerQuestion(bool yes, std::function<void()> whileOpen = {});
  // The button the next choice presses (its index).
  void AnswerChoice(int button);
  // The path the next save dialog returns (empty: the user cancels).
  // fileType: the file type chosen; -1 keeps the one the dialog showed first.
  void AnswerSave(const QString& path, int fileType = -1);

  void Information(QWidget* parent, const QString& title, const QString& text) override;
  void Warning(QWidget* parent, const QString& title, const QString& text,
               const QString& details) override;
  bool Question(QWidget* parent, const QString& title, const QString& text,
                bool noIsDefault) override;
  int Choose(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
             int defaultButton) override;
  SaveChoice SaveFileName(QWidget* parent, const QString& title, const QStringList& fileTypes,
                          int fileType, const QString& folder,
                          const QString& proposedName) override;
  bool OpenWithDefaultProgram(const QString& path) override;
  // Logged as "connection" with the problem as its text; answered by the script below.
  bool EditConnection(QWidget* parent, const std::filesystem::path& programFolder,
                      const QString& problem) override;
  // What the connection dialog does while "open" (it may write the settings); its answer is
  // whether it saved. None: closed without saving.
  std::function<bool(const std::filesystem::path& programFolder)> whileConnectionOpen;
  // What happens while a warning is open (the window behind it looked at).
  std::function<void()> whileWarningOpen;
  void Beep() override;
  void Alert(QWidget* window) override;

  const std::vector<Prompt>& Log() const { return log_; }
  // The kinds in order, e.g. "beep alert question".
  std::string Kinds() const;
  // Messages and questions only, as "title|text".
  std::vector<std::string> Messages() const;
  void ClearLog() { log_.clear(); }
  bool ScriptUsedUp() const { return questions_.empty() && saves_.empty() && choices_.empty(); }

 private:
  struct Answer {
    bool yes;
    std::function<void()> whileOpen;
  };
  std::deque<Answer> questions_;
  struct SaveAnswer {
    QString path;
    int fileType;
  };
  std::deque<SaveAnswer> saves_;
  std::deque<int> choices_;
  std::vector<Prompt> log_;
};

}  // namespace zlv::test
