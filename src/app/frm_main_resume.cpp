// An interrupted run found at start-up: the user may go on with it from where it stopped, into
// the same file, with the history as it stands; or drop it and start as usual. One that cannot
// go on (its file gone or no longer the run's, its record no longer fitting the database) is
// explained, and the user drops it or keeps it for a later start.
#include <QFile>

#include "app/frm_main.h"
#include "app/frm_main_guarded.h"
#include "app/run_summary.h"
#include "common/settings.h"
#include "store/store.h"

namespace Unizelvino {

TFrmMain::ResumeOffer TFrmMain::OfferResume() {
  std::optional<zlv::PendingRun> pending;
  try {
    pending = run_->Pending();
  } catch (const zlv::StoreError&) {
    // A database that cannot be read is reported as the settings are restored.
    return ResumeOffer::kNone;
  }
  if (!pending) return ResumeOffer::kNone;
  // 続きから再開 is the default: one Enter must not lose the run.
  const int answer = prompts_->Choose(
      this, QStringLiteral("再開確認"),
      InterruptedRunText(*pending, pending->selection ? PairsOf(*pending->selection) : 0),
      {QStringLiteral("続きから再開(&R)"), QStringLiteral("破棄(&D)"), QStringLiteral("後で(&L)")},
      0);
  if (answer == 2) return ResumeOffer::kKept;  // a new run started later asks before replacing it
  if (answer == 1) {
    const bool sure =
        prompts_->Question(this, QStringLiteral("確認"),
                           QStringLiteral("中断した取得を破棄します。続きから再開できなくなります"
                                          "（ファイルと履歴はそのままです）。\nよろしいですか？"),
                           true);
    return sure && DropInterruptedRun() ? ResumeOffer::kNone : ResumeOffer::kKept;
  }
  return ContinueInterruptedRun(*pending);
}

// 取得開始 asks first, before the selection is checked: the interrupted run has a selection of
// its own, and a new run would replace it.
bool TFrmMain::AskBeforeStart(const zlv::PendingRun& pending) {
  const int answer = prompts_->Choose(
      this, QStringLiteral("再開確認"),
      InterruptedRunText(pending, pending.selection ? PairsOf(*pending.selection) : 0),
      {QStringLiteral("続きから再開(&R)"), QStringLiteral("新しく取得(&N)"),
       QStringLiteral("キャンセル")},
      0);
  if (answer == 0) {
    ContinueInterruptedRun(pending);
    return true;
  }
  if (answer != 1) return true;
  return !prompts_->Question(
      this, QStringLiteral("確認"),
      QStringLiteral(
          "新しく取得を始めると、中断した取得は再開できなくなります。\nよろしいですか？"),
      true);
}

TFrmMain::ResumeOffer TFrmMain::ContinueInterruptedRun(const zlv::PendingRun& interrupted) {
  const std::optional<zlv::PendingRun> pending = interrupted;
  // The session checks the record before the settings, and the settings before the file: a
  // record that cannot go on is told as such whatever the settings say, a missing file only
  // once the settings are right. The window's own reading of [Network] is one of the settings.
  zlv::NetworkSettings network;
  const QString networkProblem = NetworkProblem(network);
  zlv::SessionResult result =
      networkProblem.isEmpty() ? run_->Resume(network) : run_->CheckResume(network);
  if (!networkProblem.isEmpty() && result.refusal == zlv::SessionRefusal::kResumeFile) result = {};
  switch (result.refusal) {
    case zlv::SessionRefusal::kNone:
    case zlv::SessionRefusal::kSettings:
      break;
    case zlv::SessionRefusal::kResumeFile:
    case zlv::SessionRefusal::kInvalidRecord:
      return OfferDrop(result);
    case zlv::SessionRefusal::kDatabase:
      ReportDatabaseRefusal(result);
      return ResumeOffer::kKept;
    default:
      return ResumeOffer::kNone;
  }

  if (pending->selection) ShowSelection(*pending->selection, pending->record.keepHistory);
  outFileName = QFile::decodeName(pending->record.outFile.c_str());
  if (result.Ok() && networkProblem.isEmpty()) {
    BeginRun();
    return ResumeOffer::kShown;
  }
  // The selection stays shown: the user can start it again once the settings are right, or
  // change it, as any other.
  prompts_->Information(
      this, QStringLiteral("設定エラー"),
      networkProblem.isEmpty() ? QString::fromStdString(result.message) : networkProblem);
  return ResumeOffer::kShown;
}

TFrmMain::ResumeOffer TFrmMain::OfferDrop(const zlv::SessionResult& refusal) {
  prompts_->Information(this, QStringLiteral("再開できません"),
                        QString::fromStdString(refusal.message));
  if (prompts_->Question(this, QStringLiteral("確認"),
                         QStringLiteral("中断した取得を破棄しますか？"), true) &&
      DropInterruptedRun()) {
    return ResumeOffer::kNone;
  }
  return ResumeOffer::kKept;
}

bool TFrmMain::DropInterruptedRun() {
  const zlv::SessionResult dropped = run_->Drop();
  if (!dropped.Ok()) {
    // A workbook's name holding a file the run did not write is the user's to move aside.
    if (dropped.refusal == zlv::SessionRefusal::kDatabase)
      ReportDatabaseRefusal(dropped);
    else
      prompts_->Information(this, QStringLiteral("破棄できません"),
                            QString::fromStdString(dropped.message));
    return false;
  }
  if (!dropped.notice.empty())
    prompts_->Information(this, QStringLiteral("中断した取得"),
                          QString::fromStdString(dropped.notice));
  return true;
}

}  // namespace Unizelvino
