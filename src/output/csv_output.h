// The CSV formats as a run's output: the run appends to the user's file itself, made beside it
// at the start and renamed onto it inside the start's transaction.
#pragma once

#include "output/run_output.h"

namespace zlv {

class CsvOutput : public RunOutput {
 public:
  CsvOutput(OutputFormat format, const ProgramFolder& folder, const std::filesystem::path& userFile)
      : RunOutput(format, folder, userFile) {}

  void Describe(RunRecord& record) const override;
  void AfterStart(const TemporaryLedger& ledger) override;

  std::filesystem::path RunFile() const override { return UserFile(); }
  std::string RunFileRole() const override { return "中断した取得の出力ファイル"; }
  bool RunFileIsUsers() const override { return true; }
  std::string ContinueProblem(Store& /*store*/) override { return {}; }
  FileIdentity UserFileIdentity(const FileIdentity& runFile,
                                const FileIdentity& /*userName*/) const override {
    return runFile;
  }
  CsvEncoding EncodingOf(int /*fd*/) const override { return CsvEncodingOf(Format()); }
};

}  // namespace zlv
