#include "output/csv_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zlv {

std::string CsvOutput::MakeBeside(const std::filesystem::path& target,
                                  const TemporaryLedger& ledger) {
  target_ = target;
  CsvFile& file = NewFile(CsvEncodingOf(Format()));
  const int fd = CreateNotedBeside(ledger, target_, temporary_);
  if (fd < 0 || !file.ContinueDescriptor(fd) || !file.WriteCsvHeader() || !file.SyncToDisk()) {
    const int error = errno;
    Abandon(ledger);
    return "出力ファイル " + UserFile().string() + " を作成できません（" + std::strerror(error) +
           "）。";
  }
  return {};
}

void CsvOutput::Describe(RunRecord& record) const {
  record.format = std::string(FormatKey(Format()));
  record.journal.clear();
  record.fileMark = Mark();
}

std::string CsvOutput::PutInPlace() {
  if (const int error = placement_.Put(temporary_, target_); error != 0)
    return "出力ファイル " + UserFile().string() + " を置き換えられません（" +
           std::strerror(error) + "）。";
  return {};
}

void CsvOutput::AfterStart(const TemporaryLedger& ledger) {
  placement_.Keep();
  ForgetTemporary(ledger, temporary_);
  temporary_.clear();
  // A journal a replaced workbook run left has its workbook written: it is not needed now.
  ::unlink(Folder().Journal().c_str());
}

void CsvOutput::Abandon(const TemporaryLedger& ledger) {
  placement_.Undo();
  RemoveTemporary(ledger, temporary_);
  temporary_.clear();
}

}  // namespace zlv
