// The CSV formats as a run's output: the run appends to the user's file itself, made beside it
// at the start and renamed onto it inside the start's transaction.
#pragma once

#include "output/placement.h"
#include "output/run_output.h"

namespace zlv {

class CsvOutput : public RunOutput {
 public:
  CsvOutput(OutputFormat format, const ProgramFolder& folder, const std::filesystem::path& userFile)
      : RunOutput(format, folder, userFile) {}

  std::string MakeBeside(const std::filesystem::path& target,
                         const TemporaryLedger& ledger) override;
  void Describe(RunRecord& record) const override;
  std::string PutInPlace() override;
  void AfterStart(const TemporaryLedger& ledger) override;
  void Abandon(const TemporaryLedger& ledger) override;

  std::filesystem::path RunFile() const override { return UserFile(); }
  std::string RunFileRole() const override { return "中断した取得の出力ファイル"; }
  bool RunFileIsUsers() const override { return true; }
  std::string ContinueProblem(Store& /*store*/) override { return {}; }
  FileIdentity UserFileIdentity(const FileIdentity& runFile,
                                const FileIdentity& /*userName*/) const override {
    return runFile;
  }
  CsvEncoding EncodingOf(int /*fd*/) const override { return CsvEncodingOf(Format()); }

 private:
  std::filesystem::path target_;     // the user's file, links resolved
  std::filesystem::path temporary_;  // the new file beside it, until it is put in place
  Placement placement_;              // undone when the start's transaction fails
};

}  // namespace zlv
