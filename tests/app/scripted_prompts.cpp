/*
 * Stands in for the user's dialogs. Each call logs a Prompt first, then takes the oldest queued
 * answer of its kind, so tests script answers in the order the window asks. A prompt with no
 * answer left still appears in the log, fails the test and returns a fallback. Kinds and Messages
 * flatten the log for assertions.
 */
#include "scripted_prompts.h"

#include <gtest/gtest.h>

namespace zlv::test {

void ScriptedPrompts::AnswerQuestion(bool yes, std::function<void()> whileOpen) {
  questions_.push_back({yes, std::move(whileOpen)});
}

void ScriptedPrompts::AnswerSave(const QString& path, int fileType) {
  saves_.push_back({path, fileType});
}

void ScriptedPrompts::AnswerChoice(int button) { choices_.push_back(button); }

int ScriptedPrompts::Choose(QWidget*, const QString& title, const QString& text,
                            const QStringList& buttons, int defaultButton) {
  // noIsDefault records here whether the default is any button other than the first.
  log_.emplace_back("choice", title, text, defaultButton != 0);
  if (choices_.empty()) {
    ADD_FAILURE() << "unexpected choice: " << text.toStdString();
    // With no scripted choice, the last button is pressed, e.g. index 2 of three buttons.
    return static_cast<int>(buttons.size()) - 1;
  }
  const int button = choices_.front();
  choices_.pop_front();
  return button;
}

void ScriptedPrompts::Information(QWidget*, const QString& title, const QString& text) {
  log_.emplace_back("info", title, text);
}

void ScriptedPrompts::Warning(QWidget*, const QString& title, const QString& text,
                              const QString& details) {
  log_.emplace_back("warning", title, text);
  log_.back().details = details;
  // Runs after logging, so the action can inspect the window while the warning is up.
  if (whileWarningOpen) whileWarningOpen();
}

bool ScriptedPrompts::Question(QWidget*, const QString& title, const QString& text,
                               bool noIsDefault) {
  log_.emplace_back("question", title, text, noIsDefault);
  if (questions_.empty()) {
    ADD_FAILURE() << "unexpected question: " << text.toStdString();
    return false;
  }
  Answer answer = std::move(questions_.front());
  questions_.pop_front();
  // Runs before the answer is returned, so a test sees the window in the state it was in while the
  // question was shown.
  if (answer.whileOpen) answer.whileOpen();
  return answer.yes;
}

Unizelvino::UserPrompts::SaveChoice ScriptedPrompts::SaveFileName(QWidget*, const QString& title,
                                                                  const QStringList& fileTypes,
                                                                  int fileType,
                                                                  const QString& folder,
                                                                  const QString& proposedName) {
  log_.emplace_back("save", title, proposedName, false, fileTypes.join(";;"));
  log_.back().fileType = fileType;
  log_.back().folder = folder;
  if (saves_.empty()) {
    ADD_FAILURE() << "unexpected save dialog";
    // A default-constructed SaveChoice is returned when no save is scripted.
    return {};
  }
  SaveAnswer answer = saves_.front();
  saves_.pop_front();
  // A negative scripted type keeps the offered one: AnswerSave(path) with its default of -1
  // returns the fileType the window passed in.
  return {answer.path, answer.fileType < 0 ? fileType : answer.fileType};
}

bool ScriptedPrompts::OpenWithDefaultProgram(const QString& path) {
  log_.emplace_back("open", QString(), path);
  return true;
}

bool ScriptedPrompts::EditConnection(QWidget*, const std::filesystem::path& programFolder,
                                     const QString& problem) {
  log_.emplace_back("connection", QString(), problem);
  // Without a script the dialog counts as closed unsaved, and false is returned.
  return whileConnectionOpen && whileConnectionOpen(programFolder);
}

void ScriptedPrompts::Beep() { log_.emplace_back("beep"); }

void ScriptedPrompts::Alert(QWidget*) { log_.emplace_back("alert"); }

std::string ScriptedPrompts::Kinds() const {
  std::string kinds;
  for (const Prompt& prompt : log_) kinds += (kinds.empty() ? "" : " ") + prompt.kind;
  return kinds;
}

std::vector<std::string> ScriptedPrompts::Messages() const {
  std::vector<std::string> messages;
  for (const Prompt& prompt : log_) {
    // Choices, saves, opens, beeps and alerts are left out.
    if (prompt.kind == "info" || prompt.kind == "warning" || prompt.kind == "question") {
      messages.push_back((prompt.title + "|" + prompt.text).toStdString());
    }
  }
  return messages;
}

}  // namespace zlv::test
