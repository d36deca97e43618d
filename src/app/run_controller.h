// The window's run state and its workers. A run starts or continues only through the run
// protocol (zlv::RunSession), so the window and the command line agree on what a start
// changes and in which order. The worker's calls arrive here on the window's thread; the
// window hears of progress and of the end through the signals and keeps its controls and
// questions to itself.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/worker_events.h"
#include "common/program_files.h"
#include "run/run_session.h"

namespace zlv {
class Fetcher;
class Store;
class TMyThread;
}  // namespace zlv

namespace Unizelvino {

class RunInFlight;

// How the current or last run ends (endCode). It stays Normal while a run proceeds; the end
// handling sets the others, and the window's FinishRun chooses the end message, or the
// program's end, by it.
enum class EndCode {
  Normal = 0,               // a run in progress, or finished with at least one row written
  NothingFound = 1,         // finished without writing a row
  CancelledByUser = 2,      // the user answered Yes to the cancel question
  Failed = 3,               // the run stopped on an error, shown instead of the end question
  CloseRequested = 5,       // the window is to close; the worker has not yet been told
  CloseWorkerStopping = 6,  // the window is to close; the worker has been told to stop
};

// Whether the window is closing: its own states, apart from how the run ended.
inline bool IsClosing(EndCode code) {
  return code == EndCode::CloseRequested || code == EndCode::CloseWorkerStopping;
}

// What the window shows for a run's end: its cancel and close states over the run protocol's
// answer, except that a failure is told also after a cancel.
EndCode WindowEndCode(EndCode current, zlv::RunEnd end);

class RunController : public QObject, private WorkerEvents {
  Q_OBJECT

 public:
  // store is the window's connection, null when the folder has no database: then nothing
  // can run, and only the questions about workers are answered.
  RunController(zlv::ProgramFolder folder, zlv::Store* store);
  ~RunController() override;

  // The current run's worker is active (started and its end not yet handled).
  bool Running() const { return running_; }
  // How the current or last run ends; Normal while a run proceeds.
  EndCode End() const { return endCode_; }

  // The run protocol. A refused start or resume has changed nothing; one that went ahead has
  // its file open in Config(), and StartWorker hands it to the worker.
  std::optional<zlv::PendingRun> Pending();  // StoreError when the database cannot be read
  zlv::SessionResult Start(const zlv::NewRun& run, const zlv::NetworkSettings& network);
  zlv::SessionResult Resume(const zlv::NetworkSettings& network);
  zlv::SessionResult CheckResume(const zlv::NetworkSettings& network);
  zlv::SessionResult Drop();
  // Without a fetcher the worker makes its own, on the web.
  void StartWorker(std::unique_ptr<zlv::Fetcher> fetcher);

  // Yes to the cancel question: the worker is told, unless the run ended while it was asked.
  void Cancel();
  // The window is asked to close during a run: the first request marks it, a second one marks
  // that the worker is already being stopped.
  void RequestClose();
  // A close requested during a run: the worker is told; the end then closes the program.
  void StopForClose();
  // The window returns to idle now: the end of a run that has stopped, or, after a cancel or a
  // close request, a worker still busy is left to finish alone. The code to show.
  EndCode LetGo();

  // The run protocol's answer to the ended run: how it ended and whether it can go on.
  const zlv::RunEndAnswer& EndAnswer() const { return endAnswer_; }
  // The ended run's texts for the end message, each handed out once.
  std::string TakeRunError();
  std::string TakeUnreadPages();
  // Lines the ended run adds to its end message (values its workbook cut); empty for none.
  std::string TakeRunNotes();
  // The records the ended run's file holds (the run it continued included).
  int RowsWritten() const { return rowsWritten_; }
  // The run's records did not reach the user's file (its workbook could not be written).
  bool FileUnwritten() const { return fileUnwritten_; }

  // True while a worker (current, or cancelled and left behind) has not yet ended.
  bool WorkerAlive() const;
  // Tells every worker to stop and serves their calls until each has ended or the deadline
  // has passed; false when one is still running then.
  bool StopWorkers(QDeadlineTimer deadline);

 signals:
  void progressStarted(int pairsDone, int pairsTotal, int rowsWritten);
  void shopWritten();
  void progressRangeSet(int unitTotal);
  void progressStepped();
  void statusLineShown(const QString& text);
  // The run waits before sending a request again (why and how long); empty once it goes on.
  void waitShown(const QString& text);
  // The current run has ended; the worker waits until the window has shown its end.
  void runEnded(EndCode code);

 private:
  // The worker's calls, run on the window's thread.
  void ProgressStartsAt(int pairsDone, int pairsTotal, int rowsWritten) override;
  void ShopWritten() override;
  void InitProgress(int unitTotal) override;
  void StepProgress() override;
  void ShowShopProgress(const std::string& statusLine) override;
  void ShowWait(const std::string& waitLine) override;
  void NotifyEnd(RunInFlight* run, const zlv::RunOutcome& outcome) override;

  void ReapEndedRuns();
  // Leaves the current run to end on its own: its later calls no longer reach the window.
  void DetachCurrentRun();
  zlv::RunSession& Session();

  zlv::Store* store_;
  std::unique_ptr<zlv::RunSession> session_;  // with the store only
  zlv::TMyThread* workerThread_ = nullptr;    // the current run's worker; null when none
  bool running_ = false;
  EndCode endCode_ = EndCode::Normal;
  zlv::RunEndAnswer endAnswer_;
  std::string runError_;     // the failed run's message
  std::string unreadPages_;  // the ended run's pages it could not read
  std::string runNotes_;
  int rowsWritten_ = 0;
  bool fileUnwritten_ = false;
  std::vector<std::unique_ptr<RunInFlight>> runs_;
  RunInFlight* currentRun_ = nullptr;
};

}  // namespace Unizelvino
