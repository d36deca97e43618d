// The window's side of a run: the start with its checks and questions, progress, cancel, the
// end and its messages. The run state itself is the controller's (run_).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <optional>
#include <system_error>

#include "app/failure_text.h"
#include "app/frm_main.h"
#include "app/frm_main_guarded.h"
#include "app/output_file_name.h"
#include "common/net/fetch.h"
#include "common/settings.h"
#include "desktop/w7taskbar.h"
#include "store/store.h"

namespace Unizelvino {
namespace {

const QString kErrorTitle = QStringLiteral("Error");

// "35 分", "1 時間 10 分".
QString DurationText(double minutes) {
  const int whole = static_cast<int>(minutes + 0.5);
  if (whole < 60) return QStringLiteral("%1 分").arg(whole);
  return QStringLiteral("%1 時間 %2 分").arg(whole / 60).arg(whole % 60);
}

bool AnyChecked(const QListWidget* list) {
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() == Qt::Checked) return true;
  }
  return false;
}

QStringList CheckedTexts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() == Qt::Checked) texts << list->item(i)->text().trimmed();
  }
  return texts;
}

}  // namespace

void TFrmMain::SetSelectionEnabled(bool enabled) {
  for (QWidget* control :
       std::initializer_list<QWidget*>{btnAction, btnClear, cmbArea, chkArea, chkCtgr, chkSave,
                                       clstArea, clstCtgr, btnConnection}) {
    control->setEnabled(enabled);
  }
}

void TFrmMain::btnActionClick() {
  Guarded([this] {
    if (!dbReady || !Adocn) return;  // the program is ending after its start-up message
    if (WorkerAlive()) {
      // A cancelled worker left behind by the second cancel press is still finishing.
      prompts_->Information(this, kErrorTitle,
                            QStringLiteral("前回の取得処理が終了するまでお待ちください。"));
      return;
    }
    // An interrupted run goes on from here too, without a restart of the program.
    if (const std::optional<zlv::PendingRun> pending = run_->Pending()) {
      if (AskBeforeStart(*pending)) return;
    }
    if (!AnyChecked(clstArea)) {
      prompts_->Information(this, kErrorTitle,
                            QStringLiteral("取得する配達地域を１つ以上選択してください。"));
      return;
    }
    if (!AnyChecked(clstCtgr)) {
      prompts_->Information(this, kErrorTitle,
                            QStringLiteral("取得するジャンルを１つ以上選択してください。"));
      return;
    }
    zlv::NetworkSettings network;
    if (!NetworkReadyForRun(network)) return;
    const zlv::OutputFormat remembered = RememberedOutputFormat();
    const UserPrompts::SaveChoice chosen = prompts_->SaveFileName(
        this, QStringLiteral("取得情報の保存先を指定してください"), OutputFileTypes(),
        FileTypeOfFormat(remembered), LastSaveFolder(),
        ProposedFileName(cmbArea->currentIndex(), cmbArea->currentText(), CheckedTexts(clstArea),
                         clstArea->count(), remembered));
    if (chosen.path.isEmpty()) return;
    const zlv::OutputFormat format = FormatOfFileType(chosen.fileType);
    RememberOutputFormat(remembered, format);
    RememberSaveFolder(chosen.path);
    outFileName = WithExtension(chosen.path, format);
    const zlv::SessionResult started =
        run_->Start(zlv::NewRun{TakeSelection(), LocalPath(outFileName), chkSave->isChecked(),
                                std::nullopt, format},
                    network);
    if (!started.Ok()) {
      ShowStartRefusal(started);
      return;
    }
    // What became of an interrupted run's workbook, before the new run takes the window.
    if (!started.notice.empty())
      prompts_->Information(this, QStringLiteral("中断した取得"),
                            QString::fromStdString(started.notice));
    BeginRun();
  });
}

void TFrmMain::ShowStartRefusal(const zlv::SessionResult& refusal) {
  const QString message = QString::fromStdString(refusal.message);
  switch (refusal.refusal) {
    case zlv::SessionRefusal::kOutputInUse:
      prompts_->Information(this, kErrorTitle,
                            QStringLiteral("選択されたファイルが他のアプリケーションで使用中の為\n"
                                           "開くことができませんでした。"));
      break;
    case zlv::SessionRefusal::kSettings:
      prompts_->Information(this, QStringLiteral("設定エラー"), message);
      break;
    case zlv::SessionRefusal::kDatabase:
      ReportDatabaseRefusal(refusal);
      break;
    default:
      prompts_->Information(this, kErrorTitle, message);
      break;
  }
}

void TFrmMain::BeginRun() {
  EnterRunState();
  run_->StartWorker(makeFetcher ? makeFetcher() : nullptr);
}

bool TFrmMain::NetworkReadyForRun(zlv::NetworkSettings& network) {
  const QString problem = NetworkProblem(network);
  if (problem.isEmpty()) return true;
  // The user puts it right where it is told, and the start goes on once it is right; a first
  // start, with nothing set yet, is told in one sentence what to do.
  const bool unset = zlv::LoadNetworkSettings(programFolder_).runError.empty();
  const bool ready =
      EditConnection(unset ? QStringLiteral("取得を始める前に、配達ポータルのアドレスを設定して"
                                            "ください。")
                           : problem) &&
      NetworkProblem(network).isEmpty();
  ShowFirstStartGuide();
  return ready;
}

QString TFrmMain::NetworkProblem(zlv::NetworkSettings& network) const {
  const zlv::NetworkSettingsResult loaded = zlv::LoadNetworkSettings(programFolder_);
  network = loaded.settings;
  if (loaded.runError.empty() && !loaded.settings.portalRoot.empty()) return {};
  const QString detail =
      loaded.runError.empty()
          ? QString::fromStdString(
                zlv::SettingText(zlv::SettingsPath(programFolder_), "Network", "PortalRoot") +
                " が設定されていません。")
          : QString::fromStdString(loaded.runError);
  return QStringLiteral("接続先の設定が正しくありません。\n") + detail;
}

void TFrmMain::EnterRunState() {
  // An estimate the last ticks asked for is stale now; left pending, it would replace the
  // status line a quickly cancelled run leaves behind.
  estimateTimer_.stop();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  cursorSaved_ = true;
  SetSelectionEnabled(false);
  btnCancel->setEnabled(true);
  ShowFirstStartGuide();
  SetImg01Hint(false);
  SetStatus(QStringLiteral("ページ情報を取得中です。しばらくお待ちください。"));
  repaint();
}

void TFrmMain::btnCancelClick() {
  Guarded([this] {
    RunController& run = *run_;
    if (run.End() == EndCode::Normal && run.Running()) {
      if (prompts_->Question(this, QStringLiteral("中断確認"),
                             QStringLiteral("取得処理を中断します。\nよろしいですか？"), false)) {
        run.Cancel();
      }
      return;
    }
    if (run.End() == EndCode::CloseRequested && run.Running()) {
      run.StopForClose();
      return;
    }
    // A run that has stopped, or a cancel or close request (also a second cancel press while
    // the cancelled worker is still busy): the window returns to idle now.
    FinishRun(run.LetGo());
  });
}

void TFrmMain::FinishRun(EndCode code) {
  if (cursorSaved_) {
    QApplication::restoreOverrideCursor();
    cursorSaved_ = false;
  }
  // A run that walked every pair says so on its bar and its status line while the end message is
  // up: the walk's last line ("この住所の店舗 2/94") would read as shops left behind.
  if (code == EndCode::Normal || code == EndCode::NothingFound) {
    prgBar->setFormat(QStringLiteral("100%・%1 件").arg(progress_.rowsWritten));
    SetStatus(QStringLiteral("取得が完了しました。"));
  }
  if (code == EndCode::Normal || code == EndCode::NothingFound || code == EndCode::Failed) {
    prompts_->Beep();
    prompts_->Alert(window());
  }
  // Pages the run could not read are told after the end message's own text.
  const std::string unread = run_->TakeUnreadPages();
  const std::string notes = run_->TakeRunNotes();
  // Then the shops written and where, and what the workbook could not hold as it was.
  // A workbook that could not be written holds none of them: no count is claimed for it.
  const QString written = run_->FileUnwritten() ? QString() : "\n\n" + WrittenLine();
  const QString afterText =
      (unread.empty() ? QString() : "\n\n" + WithoutLibraryWords(QString::fromStdString(unread))) +
      written + (notes.empty() ? QString() : "\n" + QString::fromStdString(notes));
  if (code == EndCode::Normal) {
    if (prompts_->Question(
            this, QStringLiteral("処理終了"),
            QStringLiteral("店舗情報の取得が完了しました。\n保存したファイルを開きますか？") +
                afterText,
            true)) {
      std::error_code error;
      if (std::filesystem::exists(LocalPath(outFileName), error)) {
        prompts_->OpenWithDefaultProgram(outFileName);
      } else {
        prompts_->Information(this, QStringLiteral("処理終了"),
                              QStringLiteral("該当するファイルが見つかりませんでした。"));
      }
    }
  } else if (code == EndCode::NothingFound) {
    prompts_->Information(
        this, QStringLiteral("検索終了"),
        QStringLiteral("条件に該当する店舗情報は見つかりませんでした。") + afterText);
  } else if (code == EndCode::Failed) {
    // The unread pages' line without its last cause: the error names that already.
    QString unreadCounts = QString::fromStdString(unread);
    if (const qsizetype cause = unreadCounts.indexOf(QStringLiteral("最後の原因: ")); cause >= 0)
      unreadCounts.truncate(cause);
    const QString failureAfter =
        (unreadCounts.isEmpty() ? QString() : "\n\n" + unreadCounts.trimmed()) + written +
        (notes.empty() ? QString() : "\n" + QString::fromStdString(notes));
    ShowStopped();
    ShowRunFailure(QString::fromStdString(run_->TakeRunError()), failureAfter);
  } else if (code == EndCode::CloseRequested || code == EndCode::CloseWorkerStopping) {
    btnCancel->setEnabled(false);
    SaveSettings();
    emit applicationEndRequested();
    return;
  }

  if (taskbarReady) W7taskbar::SetTaskbarProgressState(W7taskbar::tbpsNone);
  prgBar->setValue(0);
  prgBar->setTextVisible(false);
  // The status line keeps the result, with where it is: a click opens the file's folder. A
  // cancel ended without a box: the line says what is in the file and how it can go on.
  if (code == EndCode::CancelledByUser) {
    SetResultStatus(QStringLiteral("中断しました。") + WrittenLine() + GoOnLine(), outFileName);
  } else if (code == EndCode::Failed) {
    const QString written = run_->FileUnwritten() ? QString() : WrittenLine();
    SetResultStatus(QStringLiteral("中止しました。") + written + GoOnLine(), outFileName);
  } else if (code == EndCode::Normal && !run_->FileUnwritten()) {
    SetResultStatus(QStringLiteral("完了しました。") + WrittenLine(), outFileName);
  } else {
    SetStatus(QString());
  }
  progress_ = {};
  SetSelectionEnabled(true);
  btnCancel->setEnabled(false);
  SetImg01Hint(true);
  // Disabling the focused button moved the focus along the tab order, and it would come to rest
  // on the check-all box, where a stray Space ticks every area.
  btnAction->setFocus();
}

// How a run left unfinished can go on, as the run protocol answered: a resume from 取得開始,
// or why it cannot (then 取得開始 offers a new run only); empty when nothing is left to resume.
QString TFrmMain::GoOnLine() const {
  const zlv::RunEndAnswer& answer = run_->EndAnswer();
  if (answer.resumable) return QStringLiteral("続きは「取得開始」から再開できます。");
  if (answer.whyNotResumable.empty()) return {};
  return QStringLiteral("この取得は続きから再開できません: ") +
         QString::fromStdString(answer.whyNotResumable) +
         QStringLiteral("\n「取得開始」で新しく取得を選ぶと、中断した取得は破棄されます。");
}

// The cause once, in Japanese (the library's own words behind the details button), what to
// check, and how the run can go on.
void TFrmMain::ShowRunFailure(const QString& error, const QString& afterText) {
  const FailureText split = SplitFailureText(error);
  QString text = QStringLiteral("店舗情報の取得中にエラーが発生したため、処理を中止しました。\n") +
                 split.cause + afterText;
  text += QStringLiteral(
      "\n\n接続先の設定（［設定…］ボタン）と、ネットワークにつながっているかを確かめて"
      "ください。");
  if (const QString goOn = GoOnLine(); !goOn.isEmpty()) text += "\n" + goOn;
  prompts_->Warning(this, QStringLiteral("取得を中止しました"), text, split.details);
}

// Behind the failure box the window no longer says that it waits or sends again, shows no time
// left, and offers nothing to cancel.
void TFrmMain::ShowStopped() {
  progress_.waitLine.clear();
  progress_.resending = false;
  progress_.sinceStart.invalidate();
  ShowProgressText();
  SetStatus(QStringLiteral("取得を中止しました。"));
  btnCancel->setEnabled(false);
}

QString TFrmMain::WrittenLine() const {
  // A worker left to end alone has not told its count yet: the window's own count stands in.
  const int written = run_->WorkerAlive() ? progress_.rowsWritten : run_->RowsWritten();
  return QStringLiteral("%1 件を %2 に書き込みました。").arg(written).arg(outFileName);
}

void TFrmMain::StartProgress(int pairsDone, int pairsTotal, int rowsWritten) {
  progress_.pairsDoneBefore = pairsDone;
  progress_.pairsTotal = pairsTotal;
  progress_.rowsWritten = rowsWritten;
  progress_.sinceStart.start();
}

void TFrmMain::InitProgress(int unitTotal) {
  prgBar->setRange(0, unitTotal);
  prgBar->setValue(0);
  ShowProgressText();
}

void TFrmMain::StepProgress() {
  if (prgBar->value() < prgBar->maximum()) prgBar->setValue(prgBar->value() + 1);
  if (taskbarReady) {
    // The whole run's share, a resumed run's earlier pairs included.
    const int total = std::max(progress_.pairsTotal, prgBar->maximum());
    W7taskbar::SetTaskbarProgressValue(
        static_cast<std::uint64_t>(progress_.pairsDoneBefore + prgBar->value()),
        static_cast<std::uint64_t>(total));
  }
  ShowProgressText();
}

void TFrmMain::CountShopWritten() {
  ++progress_.rowsWritten;
  ShowProgressText();
}

void TFrmMain::ShowWait(const QString& waitLine) {
  // Once the wait is over the request goes again: until the walk shows a line of its own, the
  // status line says so rather than that work goes on, and the bar shows no time left.
  progress_.resending = waitLine.isEmpty() && !progress_.waitLine.isEmpty();
  progress_.waitLine = waitLine;
  SetStatus(progress_.resending ? QStringLiteral("前の要求が失敗したため、送り直しています。")
                                : waitLine);
  ShowProgressText();
}

void TFrmMain::ShowRunStatus(const QString& statusLine) {
  progress_.resending = false;
  SetStatus(statusLine);
  ShowProgressText();
}

void TFrmMain::ShowProgressText() {
  const int total = std::max(progress_.pairsTotal, prgBar->maximum());
  if (total <= 0) return;
  // The bar steps as a pair starts: the pairs behind it are the ones before the current.
  const int doneNow = std::max(prgBar->value() - 1, 0);
  const int share = (progress_.pairsDoneBefore + doneNow) * 100 / total;
  QString text = QStringLiteral("%1%・%2 件").arg(share).arg(progress_.rowsWritten);
  const int left = prgBar->maximum() - doneNow;
  if (!progress_.waitLine.isEmpty()) {
    text += QStringLiteral("・待機中");
  } else if (progress_.resending) {
    text += QStringLiteral("・送り直し中");
  } else if (doneNow > 0 && progress_.sinceStart.isValid()) {
    // This part's own pace, pauses included: the estimate a user can plan by.
    const double minutes =
        static_cast<double>(progress_.sinceStart.elapsed()) / doneNow * left / 60000.0;
    text += minutes < 1 ? QStringLiteral("・残り 1 分未満")
                        : QStringLiteral("・残り約 %1").arg(DurationText(minutes));
  }
  prgBar->setFormat(text);
  prgBar->setTextVisible(true);
}

}  // namespace Unizelvino
