// An interrupted run found at start-up: the user may go on with it from where it stopped, into
// the same file, with the history as it stands; or drop it and start as usual.
#include <QFile>

#include "app/frm_main.h"
#include "app/output_file_name.h"
#include "scrape/run_record.h"
#include "store/store.h"

namespace Unizelvino {

bool TFrmMain::OfferResume() {
  std::optional<zlv::RunRecord> record;
  try {
    record = Adocn->LoadRunRecord();
  } catch (const zlv::StoreError&) {
    return false;  // a database that cannot be read is reported as the settings are restored
  }
  if (!record) return false;
  if (!prompts_->Question(this, QStringLiteral("再開確認"),
                          QStringLiteral("前回の取得が途中で終了しています。続きから再開しますか？"),
                          true)) {
    Adocn->ClearRunRecord();
    return false;
  }
  zlv::RunConfig config;
  config.programFolder = programFolder_;
  if (!zlv::ContinueRun(*record, config)) {
    Adocn->ClearRunRecord();
    prompts_->Information(this, QStringLiteral("Error"),
                          QStringLiteral("中断した取得の記録を読めないため、再開できません。"));
    return false;
  }
  ShowSelection(config.selection, record->keepHistory);
  outFileName = QFile::decodeName(config.outFile.c_str());
  // The selection stays shown: the user can start it again, or change it, as any other.
  if (!NetworkReadyForRun(config.network)) return true;
  EnterRunState();
  StartWorker(std::move(config));
  return true;
}

}  // namespace Unizelvino
