// Program entry: one program per program folder, the window, the message loop. The command
// line is answered before Qt is touched, so that an installed program can be asked without a
// display.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_setup.h"
#include "app/command_line.h"
#include "app/folder_in_use.h"
#include "app/frm_main.h"
#include "app/frm_main_guarded.h"
#include "app/qt_prompts.h"
#include "app/window_raise.h"
#include "common/folder_lock.h"
#include "store/program_folder.h"

namespace {

// How long the workers still running when the window has gone get to end. A worker ends within
// milliseconds of being told; this bounds only one stuck where nothing can interrupt it.
constexpr int kWorkerEndGraceMs = 1000;

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = Unizelvino::AnswerCommandLine(argc, argv)) {
    return *answered;
  }
  const zlv::ProgramFolderChoice place = zlv::ChooseProgramFolder(zlv::ProcessFolderSearch());
  // Without a database the window says so itself, and why the user's copy is missing (here
  // too, for a start without a display).
  const std::string folderProblem =
      place.problem + (place.homeMissing ? "HOME を設定してから起動し直してください。" : "");
  if (!folderProblem.empty()) std::fprintf(stderr, "zelvino: %s\n", folderProblem.c_str());
  if (!place.notice.empty()) std::fprintf(stderr, "zelvino: %s\n", place.notice.c_str());
  const std::filesystem::path& programFolder = place.folder;
  // The lock comes before any window: a second window leaves at once however it was started,
  // even where no display can be reached, after asking the first to come forward (which needs
  // no display either). Anything else holding the folder is named, and so is a window that does
  // not answer. Without db/ there
  // is nothing to lock, and the window reports the missing database itself. A folder that
  // cannot be locked is not worked on: a second program could not be kept out. Held for the
  // window's life; held through the note file where the file system cannot lock a folder,
  // which is as good while nobody deletes the note.
  const zlv::FolderLock lock(programFolder, zlv::LockHolder::kWindow);
  if (lock.state() == zlv::FolderLock::State::kInUse) {
    if (Unizelvino::HeldByOwnWindow(lock)) {
      // Gone before the message's application is made, when the knock goes unanswered.
      QCoreApplication core(argc, argv);
      if (Unizelvino::AskWindowToRaise(programFolder)) return 1;
    }
    const QString text = Unizelvino::FolderInUseText(lock, programFolder);
    std::fprintf(stderr, "zelvino: %s\n", text.toStdString().c_str());
    QApplication app(argc, argv);
    Unizelvino::SetUpApplication();
    QMessageBox::information(nullptr, Unizelvino::kProgramTitle, text);
    return 1;
  }
  if (lock.state() == zlv::FolderLock::State::kUnavailable) {
    const std::string text = "プログラムフォルダ " + programFolder.string() +
                             " をロックできません（" + lock.message() + "）。起動を中止します。";
    // Also on stderr: the box needs a display, the reason should not.
    std::fprintf(stderr, "zelvino: %s\n", text.c_str());
    QApplication app(argc, argv);
    Unizelvino::SetUpApplication();
    QMessageBox::critical(nullptr, Unizelvino::kProgramTitle, QString::fromStdString(text));
    return 1;
  }
  if (lock.fallback()) std::fprintf(stderr, "zelvino: %s\n", lock.fallbackNotice().c_str());

  QApplication app(argc, argv);
  Unizelvino::SetUpApplication();
  QTranslator qtJapanese;
  Unizelvino::InstallQtJapanese(qtJapanese);

  int exitCode = 0;
  try {
    Unizelvino::TFrmMain window(programFolder, std::make_unique<Unizelvino::QtPrompts>());
    window.folderProblem = QString::fromStdString(folderProblem);
    QObject::connect(
        &window, &Unizelvino::TFrmMain::applicationEndRequested, &app,
        [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    Unizelvino::WindowRaiseListener raiseListener(programFolder, &window);
    // Without db/ nothing is locked, and a name another window may own is not taken over.
    if (lock.state() == zlv::FolderLock::State::kHeld && !raiseListener.Listen()) {
      std::fprintf(stderr, "zelvino: 二つ目の起動を待ち受けられません（%s）\n",
                   raiseListener.errorString().toLocal8Bit().constData());
    }
    window.show();
    exitCode = QApplication::exec();
    // The window is gone and the settings are written. A worker that does not end in time is
    // not waited for: the program ends around it, as it would if it were killed, and the
    // folder is free for the next start at once.
    if (!window.StopWorkers(QDeadlineTimer(kWorkerEndGraceMs))) std::_Exit(exitCode);
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, Unizelvino::kProgramTitle,
                          Unizelvino::UnexpectedErrorText(error.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, Unizelvino::kProgramTitle, Unizelvino::UnexpectedErrorText(""));
  }
  return exitCode;
}
