// The workbook as a run's output: the run appends to its journal, a CSV file in the program
// folder; the workbook is written from the journal at every end of the run and put in place
// only onto the file the run made (its identity is kept in the run's record each time). At the
// start the journal is renamed into place inside the start's transaction and the header-only
// workbook after its commit, so that a kill in between leaves either the old workbook and no
// new run, or the new run, whose workbook is still its noted temporary.
#pragma once

#include <optional>

#include "output/run_output.h"

namespace zlv {

class WorkbookOutput : public RunOutput {
 public:
  WorkbookOutput(const ProgramFolder& folder, const std::filesystem::path& userFile)
      : RunOutput(OutputFormat::kXlsx, folder, userFile), journal_(folder.Journal()) {}
  // The output of the workbook run the record describes (which names its journal).
  static std::unique_ptr<RunOutput> OfRecord(const ProgramFolder& folder, const RunRecord& record);

  std::string MakeBeside(const std::filesystem::path& target,
                         const TemporaryLedger& ledger) override;
  void Describe(RunRecord& record) const override;
  void AfterStart(const TemporaryLedger& ledger) override;
  void Abandon(const TemporaryLedger& ledger) override;

  std::string RecordedElsewhere() const override;
  std::filesystem::path RunFile() const override { return journal_; }
  std::string RunFileRole() const override { return "中断した取得の記録ファイル"; }
  bool RunFileIsUsers() const override { return false; }
  std::string ContinueProblem(Store& store) override;
  FileIdentity UserFileIdentity(const FileIdentity& /*runFile*/,
                                const FileIdentity& userName) const override {
    return userName;
  }
  CsvEncoding EncodingOf(int fd) const override;

  OutputEnd Finish(const OutputLedger& ledger, bool finished) override;
  void Retire() override;
  SettledOutput Settle(Store& store, bool dropping) override;

 private:
  std::filesystem::path journal_;  // the run's file (the folder's journal, or the record's)
  std::filesystem::path target_;   // the workbook's name, links resolved (a start's)
  std::filesystem::path workbookTemporary_;  // the new workbook, until it is put in place
  // The workbook as the run last wrote it (none before it wrote one), and whether a start ended
  // before putting its first one in place: the workbook is put only onto that file.
  std::optional<FileStamp> written_;
  bool placementPending_ = false;
  std::optional<long long> historyStart_;  // the record's
  std::optional<FileMark> mark_;           // the record's
};

}  // namespace zlv
