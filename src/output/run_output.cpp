#include "output/run_output.h"

#include <cerrno>
#include <cstring>

#include "output/csv_output.h"
#include "output/workbook_output.h"

namespace zlv {

OutputLedger OutputLedger::Of(Store& store) {
  return {TemporaryLedger::Of(store),
          [&store](const FileStamp& stamp) { store.RecordOutputPlaced(stamp); }};
}

CsvFile& RunOutput::NewFile(CsvEncoding encoding) {
  file_ = std::make_unique<CsvFile>(encoding);
  return *file_;
}

std::string RunOutput::RunFileName() const {
  return (RunFileIsUsers() ? "出力ファイル " : "記録ファイル ") + RunFile().string();
}

std::string RunOutput::MakeBeside(const std::filesystem::path& target,
                                  const TemporaryLedger& ledger) {
  runTarget_ = RunFileIsUsers() ? target : RunFile();
  CsvFile& file = NewFile(CsvEncodingOf(format_));
  const int fd = CreateNotedBeside(ledger, runTarget_, runTemporary_);
  if (fd < 0 || !file.ContinueDescriptor(fd) || !file.WriteCsvHeader() || !file.SyncToDisk()) {
    const int error = errno;
    Abandon(ledger);
    return RunFileName() + " を作成できません（" + std::strerror(error) + "）。";
  }
  return {};
}

std::string RunOutput::PutInPlace() {
  if (const int error = placement_.Put(runTemporary_, runTarget_); error != 0)
    return RunFileName() + " を置き換えられません（" + std::strerror(error) + "）。";
  return {};
}

void RunOutput::AfterStart(const TemporaryLedger& ledger) {
  placement_.Keep();
  ForgetTemporary(ledger, runTemporary_);
  runTemporary_.clear();
}

void RunOutput::Abandon(const TemporaryLedger& ledger) {
  placement_.Undo();
  RemoveTemporary(ledger, runTemporary_);
  runTemporary_.clear();
}

bool RunOutput::Continue(int fd) { return NewFile(EncodingOf(fd)).ContinueDescriptor(fd); }

// A record written after the file left its name would land where the user never finds it (in a
// deleted file, nowhere at all), and one written into a file another program cut or rewrote
// would follow a hole or their text; while the history counted its shop as written.
std::string RunOutput::Append(const CsvFields& fields, const CsvFields& carried,
                              const cp932::CarryTable& carry) {
  if (std::string changed = ChangedElsewhere(); !changed.empty()) return changed;
  if (!file_->WriteCsvRecord(fields, carried, carry) || !file_->SyncToDisk())
    return FileProblem("に書き込めませんでした", errno);
  return {};
}

std::string RunOutput::ChangedElsewhere() const {
  const std::optional<CsvFile::OpenFile> open = file_->Opened();
  if (!open) return {};
  if (IdentityOf(RunFile()) != open->identity) {
    return RunFileName() + " が、取得中に削除されたか、移動されたか、" +
           "別のファイルに置き換えられました";
  }
  if (!open->lengthAsWritten)
    return RunFileName() + " が、取得中にほかのプログラムで書き換えられました";
  return {};
}

std::string RunOutput::FileProblem(const std::string& what, int error) const {
  return "出力ファイル " + RunFile().string() + " " + what + "（" + std::strerror(error) + "）";
}

// A file gone from its name, or changed by another program, does not hold the records as the
// run wrote them: no count is claimed for it.
OutputEnd RunOutput::Finish(const OutputLedger& /*ledger*/, bool /*finished*/) {
  OutputEnd end;
  if (std::string changed = ChangedElsewhere(); !changed.empty()) {
    end.error = changed + "。";
    end.fileUnwritten = true;
  }
  if (file_->IsOpen() && !file_->Close()) {
    const std::string unclosed = FileProblem("を閉じられませんでした", errno);
    end.error = end.error.empty() ? unclosed : end.error + "\n" + unclosed;
  }
  return end;
}

std::unique_ptr<RunOutput> NewRunOutput(OutputFormat format, const ProgramFolder& folder,
                                        const std::filesystem::path& userFile) {
  if (format == OutputFormat::kXlsx) return std::make_unique<WorkbookOutput>(folder, userFile);
  return std::make_unique<CsvOutput>(format, folder, userFile);
}

namespace {

std::optional<OutputFormat> RecordedFormat(const RunRecord& record) {
  // A record an older version wrote names no format: it wrote the first.
  return record.format.empty() ? kOutputFormats.front().format : FormatFromKey(record.format);
}

}  // namespace

std::string RecordedOutputDamage(const RunRecord& record) {
  const std::optional<OutputFormat> format = RecordedFormat(record);
  if (!format) return "出力形式 " + record.format;
  // Only a format that appends to a journal names one.
  if ((*format == OutputFormat::kXlsx) == record.journal.empty()) return "ブックの記録ファイル";
  return {};
}

std::unique_ptr<RunOutput> RecordedRunOutput(const ProgramFolder& folder, const RunRecord& record,
                                             std::string& problem) {
  problem = RecordedOutputDamage(record);
  if (!problem.empty()) return nullptr;
  const OutputFormat format = *RecordedFormat(record);
  if (format == OutputFormat::kXlsx) return WorkbookOutput::OfRecord(folder, record);
  return std::make_unique<CsvOutput>(format, folder, record.outFile);
}

}  // namespace zlv
