// The main window: selection of areas and genres, the settings file, and the window's side of
// a run (start, progress, cancel, end). The controls keep the names the rest of the system and
// the tests know them by.
#pragma once

#include <QDeadlineTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/user_prompts.h"
#include "scrape/run_config.h"
#include "scrape/run_host.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace zlv {
class Fetcher;
class Store;
class TMyThread;
struct NetworkSettings;
}  // namespace zlv

namespace Vistaaltfixunit {
class TVistaAltFix;
}

namespace Unizelvino {

class RunInFlight;

// How the current or last run ends (endCode). It stays Normal while a run proceeds; the end
// handling sets the others, and FinishRun chooses the end message, or the program's end, by it.
enum class EndCode {
  Normal = 0,               // a run in progress, or finished with at least one row written
  NothingFound = 1,         // finished without writing a row
  CancelledByUser = 2,      // the user answered Yes to the cancel question
  Failed = 3,               // the run stopped on an error, shown instead of the end question
  CloseRequested = 5,       // the window is to close; the worker has not yet been told
  CloseWorkerStopping = 6,  // the window is to close; the worker has been told to stop
};

class TFrmMain : public QWidget {
  Q_OBJECT

 public:
  // programFolder holds db/ (the executable's folder for the program itself).
  TFrmMain(std::filesystem::path programFolder, std::unique_ptr<UserPrompts> prompts,
           QWidget* parent = nullptr);
  ~TFrmMain() override;

  // Controls: the tab stops in tab order, then the picture and the status label.
  QCheckBox* chkArea = nullptr;
  QComboBox* cmbArea = nullptr;
  QListWidget* clstArea = nullptr;
  QCheckBox* chkSave = nullptr;
  QCheckBox* chkCtgr = nullptr;
  QListWidget* clstCtgr = nullptr;
  QPushButton* btnAction = nullptr;
  QPushButton* btnClear = nullptr;
  QPushButton* btnCancel = nullptr;
  QProgressBar* prgBar = nullptr;
  QPushButton* btnUpdateArea = nullptr;
  QPushButton* btnUpdateArea2 = nullptr;
  QLabel* img01 = nullptr;
  QLabel* lblStatus = nullptr;

  // Run state shared with the worker's calls.
  zlv::TMyThread* workerThread = nullptr;  // the current run's worker; null when none is active
  int shopsWritten = 0;
  bool taskbarReady = false;
  bool running = false;
  QString outFileName;
  bool dbReady = false;
  EndCode endCode = EndCode::Normal;

  bool Img01HintOn() const { return img01HintOn_; }
  // True while a worker (current, or cancelled and left behind) has not yet ended.
  bool WorkerAlive() const;
  // Tells every worker to stop and serves their calls until each has ended or the deadline
  // has passed; false when one is still running then. Once every worker has ended, the window
  // may go at once; until then its destruction waits for them.
  bool StopWorkers(QDeadlineTimer deadline);

  // Where the next runs send their requests; by default the web, through the [Network]
  // settings. Tests give canned or stuck answers here.
  std::function<std::unique_ptr<zlv::Fetcher>()> makeFetcher;

  void LoadSettings();
  void SaveSettings();
  void ClearOutputHistory();
  void LoadAreaList();
  // The selection as the worker is to see it, read from the controls now.
  zlv::RunSelection TakeSelection() const;
  // The lists and boxes as a run's selection had them (the resumed run's).
  void ShowSelection(const zlv::RunSelection& selection, bool keepHistory);
  // At start-up: asks whether to go on with an interrupted run; true when it was taken up.
  bool OfferResume();
  // Whether the [Network] settings allow a run; tells the user when not.
  bool NetworkReadyForRun(zlv::NetworkSettings& network);
  // The window's state while a run works: controls locked, busy cursor, the first status.
  void EnterRunState();

 signals:
  // The program is to end (missing database at start-up, or closing after a run).
  void applicationEndRequested();

 public slots:
  void cmbAreaClick();
  void chkAreaClick();
  void chkCtgrClick();
  void clstAreaClickCheck();
  void clstCtgrClickCheck();
  void btnClearClick();
  void btnActionClick();
  void btnCancelClick();
  void btnUpdateAreaClick();
  void btnUpdateArea2Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery

 private:
  friend class WindowRunHost;

  void CreateControls();
  void OnAfterShow();
  void FormCloseQuery(QCloseEvent* event);
  void FinishRun(EndCode code);
  void SetStatus(const QString& text);
  void SetImg01Hint(bool on);
  void SetSelectionEnabled(bool enabled);
  void StartWorker(zlv::RunConfig config);

  // The worker's calls, run on the window's thread.
  void InitProgress(int unitTotal);
  void StepProgress();
  void ShowShopProgress(const std::string& statusLine);
  void NotifyEnd(RunInFlight* run, const zlv::RunOutcome& outcome);
  void ReapEndedRuns();
  // Leaves the current run to end on its own: its later calls no longer reach the window.
  void DetachCurrentRun();
  // The hidden maintenance buttons' work: the full postal rebuild or the six-city supplement.
  void RunPostalMaintenance(bool fullRebuild);

  // Program changes of check marks, which the list handlers must not see.
  void SetItemChecked(QListWidget* list, int row, bool checked);
  void ApplyMarks(QListWidget* list, QCheckBox* checkAll, const std::string& marks);
  void SetCheckAllDetached(QCheckBox* box, bool checked);
  void MirrorCheckAll(QListWidget* list, QCheckBox* checkAll);

  // Runs a handler body; a database or other error becomes a message box, never an exception
  // leaving the handler. False when it failed.
  template <class Body>
  bool Guarded(Body&& body);
  void ReportError(const QString& title, const QString& text);

  std::filesystem::path programFolder_;
  std::unique_ptr<UserPrompts> prompts_;
  std::unique_ptr<zlv::Store> Adocn;  // opens with the first statement
  Vistaaltfixunit::TVistaAltFix* vistaAltFix_ = nullptr;
  int programChecking_ = 0;
  bool img01HintOn_ = false;
  bool afterShowPosted_ = false;
  std::string runError_;      // the failed run's message, shown by FinishRun
  std::string unreadPages_;   // the ended run's pages it could not read, told by FinishRun
  bool cursorSaved_ = false;  // savedCursor: the busy cursor was pushed over the normal one
  std::vector<std::unique_ptr<RunInFlight>> runs_;
  RunInFlight* currentRun_ = nullptr;
};

}  // namespace Unizelvino
