// The main window: selection of areas and genres, the settings file, and the window's side of
// a run (start, progress, cancel, end); the run state and the workers are the RunController's.
// The controls keep the names the rest of the system and the tests know them by.
#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/run_controller.h"
#include "app/user_prompts.h"
#include "run/run_config.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace zlv {
class Fetcher;
class Store;
struct NetworkSettings;
}  // namespace zlv

namespace Vistaaltfixunit {
class TVistaAltFix;
}

namespace Unizelvino {

// The window as designed: its least size, and the size it opens at when none is kept.
inline constexpr QSize kDesignedSize(417, 391);

class ManualWindow;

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
  QToolButton* btnConnection = nullptr;  // 設定…: 接続先の設定 (Ctrl+,)
  QToolButton* btnHelp = nullptr;        // above the genre list: the manual (F1)
  QLabel* lblStatus = nullptr;
  QLabel* lblGuide = nullptr;  // "はじめに接続先を設定してください [設定…]" while it is not set

  bool taskbarReady = false;
  QString outFileName;
  bool dbReady = false;
  // The manual F1 and btnHelp open; by default the one installed with this executable.
  std::filesystem::path manualFile;
  // The database a broken one is replaced by; by default the one installed with this executable.
  std::filesystem::path installedDatabase;
  // Why the user's data folder could not be made (the reason and the path), told with the
  // missing database at start-up; empty when there was nothing wrong.
  QString folderProblem;

  bool Img01HintOn() const { return img01HintOn_; }
  // True while a worker (current, or cancelled and left behind) has not yet ended.
  bool WorkerAlive() const { return run_->WorkerAlive(); }
  // Tells every worker to stop and serves their calls until each has ended or the deadline
  // has passed; false when one is still running then. Once every worker has ended, the window
  // may go at once; until then its destruction waits for them.
  bool StopWorkers(QDeadlineTimer deadline) { return run_->StopWorkers(deadline); }

  // Where the next runs send their requests; by default the web, through the [Network]
  // settings. Tests give canned or stuck answers here.
  std::function<std::unique_ptr<zlv::Fetcher>()> makeFetcher;

  // historyInUse: an interrupted run kept for later goes on with the output history as it
  // stands, so it is not emptied whatever "Save" says.
  void LoadSettings(bool historyInUse = false);
  void SaveSettings();
  void ClearOutputHistory();
  void LoadAreaList();
  // The selection as the worker is to see it, read from the controls now.
  zlv::RunSelection TakeSelection() const;
  // The lists and boxes as a run's selection had them (the resumed run's).
  void ShowSelection(const zlv::RunSelection& selection, bool keepHistory);
  // What became of an interrupted run offered at start-up.
  enum class ResumeOffer {
    kNone,   // there was none, or it was dropped: the settings are restored as usual
    kShown,  // it goes on, or its selection waits for the settings to be put right
    kKept,   // it stays for a later start: the settings are restored, its history kept
  };
  ResumeOffer OfferResume();
  // The interrupted run goes on (the session checks it first), its selection shown.
  ResumeOffer ContinueInterruptedRun(const zlv::PendingRun& pending);
  // 取得開始 with an interrupted run: true when the start ends here (the run went on, or the
  // user cancelled); false once the user has confirmed a new run in its place.
  bool AskBeforeStart(const zlv::PendingRun& pending);
  // Pairs of the selection: postal codes times genre entries; 0 when it cannot be told.
  int PairsOf(const zlv::RunSelection& selection);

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
  // Opens 接続先の設定; problem says why, when the window opened it by itself.
  bool EditConnection(const QString& problem = {});
  // The guide line in the status line's place while the window is idle and the portal is not
  // set; the status line otherwise.
  void ShowFirstStartGuide();
  // Shows the manual's window, bringing forward the one already open, or says where the manual
  // was looked for when it is not there.
  void ShowManual();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery

 private:
  void CreateControls();
  void OnAfterShow();
  void FormCloseQuery(QCloseEvent* event);
  void FinishRun(EndCode code);
  void SetStatus(const QString& text);
  // A status line that tells a run's result in file: a click on it opens file's folder.
  void SetResultStatus(const QString& text, const QString& file);
  // The status line (statusText_) sized to its text, growing to the left from the window's
  // right edge; a line longer than the window loses its middle, never its start, and the whole
  // line is the tooltip.
  void PlaceStatus();
  // Every control where the window's size puts it: the designed places at the designed size,
  // the lists growing with the window and the rows below them moving down.
  void LayoutControls();
  // The size kept in [Window] Size, fitted to the screen; the designed size without one.
  QSize RememberedSize() const;
  void RememberSize();
  // While idle, the status line gives the least time the pauses of the ticked selection take;
  // asked for on every change of the selection, worked out once they have settled.
  void SchedulePauseEstimate();
  void ShowPauseEstimate();
  void SetImg01Hint(bool on);
  void SetSelectionEnabled(bool enabled);
  // The output format last chosen in the save dialog ([Output] Format); CSV when none or unknown.
  // The type the save dialog offers first: the user's own choice, else the workbook.
  zlv::OutputFormat RememberedOutputFormat() const;
  // Kept as [Output] Format (with FormatChosen=1) only when chosen differs from offered.
  void RememberOutputFormat(zlv::OutputFormat offered, zlv::OutputFormat chosen);
  // The folder the save dialog opens in: [Output] LastFolder while it is there, else the home
  // folder.
  QString LastSaveFolder() const;
  // Keeps the chosen file's folder as [Output] LastFolder, when the settings file's code page
  // can hold its name.
  void RememberSaveFolder(const QString& chosenPath);
  // Whether the [Network] settings allow a run; tells the user when not.
  bool NetworkReadyForRun(zlv::NetworkSettings& network);
  // The same without telling: the message for the user, empty when the settings allow a run.
  QString NetworkProblem(zlv::NetworkSettings& network) const;
  // The window's state while a run works: controls locked, busy cursor, the first status.
  void EnterRunState();
  // Locks the window and hands the run that Start or Resume let go ahead to its worker.
  void BeginRun();
  // A start the run protocol refused, told in the window's words.
  void ShowStartRefusal(const zlv::SessionResult& refusal);
  // An interrupted run that cannot go on: why, and whether to drop it.
  ResumeOffer OfferDrop(const zlv::SessionResult& refusal);
  // False when the database kept the record.
  bool DropInterruptedRun();
  void ReportDatabaseRefusal(const zlv::SessionResult& refusal);

  // The run's progress, as the controller passes it on.
  void StartProgress(int pairsDone, int pairsTotal, int rowsWritten);
  void InitProgress(int unitTotal);
  void StepProgress();
  void CountShopWritten();
  // The bar's own text: the whole run's share, the shops written and the time left.
  void ShowProgressText();
  // The end of a failed run: a warning box with the cause, what to check and whether it can go on.
  void ShowRunFailure(const QString& error, const QString& afterText);
  // The window behind the failure box: stopped, not waiting, nothing to cancel.
  void ShowStopped();
  // How the ended run can go on, as the run protocol answered; empty when nothing is left.
  QString GoOnLine() const;
  // The run waits (why and how long) instead of working: the status line says so and the bar
  // shows no time left; an empty line puts back the status the wait stood in for.
  void ShowWait(const QString& waitLine);
  // A line of the walk itself: its work goes on.
  void ShowRunStatus(const QString& statusLine);
  // "N 件を FILE に書き込みました。" for the ended run.
  QString WrittenLine() const;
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
  bool cursorSaved_ = false;  // savedCursor: the busy cursor was pushed over the normal one
  // The run's progress as the bar's text shows it.
  struct ProgressShown {
    int pairsDoneBefore = 0;  // by the run this one continues
    int pairsTotal = 0;
    int rowsWritten = 0;
    QElapsedTimer sinceStart;  // this part's pace
    QString waitLine;          // while the run waits before sending a request again
    bool resending = false;    // the wait is over, the request went again: no line of the walk yet
  } progress_;
  bool settingsFileRefused_ = false;  // db/zlv.ini could not be read at the start: never written
  QTimer estimateTimer_;
  QString statusText_;          // the status line's whole text
  QString statusFolder_;        // the folder a click on the status line opens; empty for none
  bool estimateShown_ = false;  // the status line holds the selection's estimate
  std::unique_ptr<RunController> run_;   // after Adocn: its workers end before the connection
  QPointer<ManualWindow> manualWindow_;  // gone once the user closes it
};

}  // namespace Unizelvino
