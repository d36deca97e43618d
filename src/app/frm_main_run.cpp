// The window's side of a run: start, progress, cancel, the end and its messages.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <system_error>

#include "app/frm_main.h"
#include "app/frm_main_guarded.h"
#include "app/output_file_name.h"
#include "app/run_in_flight.h"
#include "common/settings.h"
#include "desktop/w7taskbar.h"
#include "scrape/own_files.h"
#include "scrape/run_record.h"
#include "store/store.h"

namespace Unizelvino {
namespace {

const QString kErrorTitle = QStringLiteral("Error");

bool AnyChecked(const QListWidget* list) {
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() == Qt::Checked) return true;
  }
  return false;
}

// Deletes an existing output file; false when something of that name stays in the way.
bool DeleteExisting(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(file, error);
  if (!std::filesystem::exists(status)) return true;
  if (std::filesystem::is_directory(status)) return false;
  return std::filesystem::remove(file, error) && !error;
}

}  // namespace

void TFrmMain::SetSelectionEnabled(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{btnAction, btnClear, cmbArea, chkArea,
                                                          chkCtgr, chkSave, clstArea, clstCtgr}) {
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
    const QString chosen =
        prompts_->SaveFileName(this, QStringLiteral("取得情報の保存先を指定してください"),
                               QStringLiteral("CSVファイル (*.csv)"),
                               ProposedFileName(cmbArea->currentIndex(), cmbArea->currentText()));
    if (chosen.isEmpty()) return;
    outFileName = WithCsvExtension(chosen);
    if (const std::string problem = zlv::OwnFileProblem(programFolder_, LocalPath(outFileName));
        !problem.empty()) {
      prompts_->Information(this, kErrorTitle, QString::fromStdString(problem));
      return;
    }
    if (!DeleteExisting(LocalPath(outFileName))) {
      prompts_->Information(this, kErrorTitle,
                            QStringLiteral("選択されたファイルが他のアプリケーションで使用中の為\n"
                                           "開くことができませんでした。"));
      return;
    }

    EnterRunState();
    const zlv::RunSelection selection = TakeSelection();
    try {
      if (!chkSave->isChecked()) ClearOutputHistory();
      // A new run replaces any interrupted one: this is the run a resume would continue.
      Adocn->StartRunRecord(
          zlv::NewRunRecord(selection, LocalPath(outFileName), chkSave->isChecked()));
    } catch (...) {
      // Back to idle without an end message; the error is reported below.
      FinishRun(EndCode::CancelledByUser);
      throw;
    }
    StartWorker({programFolder_, LocalPath(outFileName), network, selection, std::nullopt});
  });
}

bool TFrmMain::NetworkReadyForRun(zlv::NetworkSettings& network) {
  const zlv::NetworkSettingsResult loaded = zlv::LoadNetworkSettings(programFolder_);
  if (!loaded.runError.empty() || loaded.settings.portalRoot.empty()) {
    const QString detail = loaded.runError.empty()
                               ? QStringLiteral("PortalRoot が設定されていません。")
                               : QString::fromStdString(loaded.runError);
    prompts_->Information(this, QStringLiteral("設定エラー"),
                          QStringLiteral("接続先の設定が正しくありません。\n") + detail);
    return false;
  }
  network = loaded.settings;
  return true;
}

void TFrmMain::EnterRunState() {
  endCode = EndCode::Normal;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  cursorSaved_ = true;
  SetSelectionEnabled(false);
  btnCancel->setEnabled(true);
  SetImg01Hint(false);
  SetStatus(QStringLiteral("ページ情報を取得中です。しばらくお待ちください。"));
  repaint();
}

void TFrmMain::btnCancelClick() {
  Guarded([this] {
    if (endCode == EndCode::Normal && running) {
      if (prompts_->Question(this, QStringLiteral("中断確認"),
                             QStringLiteral("取得処理を中断します。\nよろしいですか？"), false)) {
        // The run may have ended while the question was open; then there is nothing to stop.
        if (workerThread) {
          endCode = EndCode::CancelledByUser;
          workerThread->Terminate();
        }
      }
      return;
    }
    if (endCode == EndCode::Normal && !running) {
      workerThread = nullptr;
      currentRun_ = nullptr;
      if (shopsWritten == 0) endCode = EndCode::NothingFound;
      FinishRun(endCode);
      return;
    }
    if (endCode == EndCode::CloseRequested && running) {
      if (workerThread) workerThread->Terminate();
      endCode = EndCode::CloseWorkerStopping;
      return;
    }
    // The end after a cancel or a close request, or a second cancel press while the cancelled
    // worker is still busy: the window returns to idle now and lets that worker end alone.
    DetachCurrentRun();
    workerThread = nullptr;
    FinishRun(endCode);
  });
}

void TFrmMain::FinishRun(EndCode code) {
  if (cursorSaved_) {
    QApplication::restoreOverrideCursor();
    cursorSaved_ = false;
  }
  if (code == EndCode::Normal || code == EndCode::NothingFound || code == EndCode::Failed) {
    prompts_->Beep();
    prompts_->Alert(window());
  }
  // Pages the run could not read are told after the end message's own text.
  const QString unreadPages =
      unreadPages_.empty() ? QString() : "\n\n" + QString::fromStdString(unreadPages_);
  unreadPages_.clear();
  if (code == EndCode::Normal) {
    if (prompts_->Question(
            this, QStringLiteral("処理終了"),
            QStringLiteral("店舗情報の取得が完了しました。\n保存したファイルを開きますか？") +
                unreadPages,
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
        QStringLiteral("条件に該当する店舗情報は見つかりませんでした。") + unreadPages);
  } else if (code == EndCode::Failed) {
    prompts_->Information(
        this, kErrorTitle,
        QStringLiteral("店舗情報の取得中にエラーが発生したため、処理を中止しました。\n") +
            QString::fromStdString(runError_));
    runError_.clear();
  } else if (code == EndCode::CloseRequested || code == EndCode::CloseWorkerStopping) {
    btnCancel->setEnabled(false);
    SaveSettings();
    emit applicationEndRequested();
    return;
  }

  if (taskbarReady) W7taskbar::SetTaskbarProgressState(W7taskbar::tbpsNone);
  prgBar->setValue(0);
  SetStatus(QString());
  SetSelectionEnabled(true);
  btnCancel->setEnabled(false);
  SetImg01Hint(true);
  // Disabling the focused button moved the focus along the tab order, and it would come to rest
  // on the check-all box, where a stray Space ticks every area.
  btnAction->setFocus();
}

}  // namespace Unizelvino
