// A run's output file behind one interface, whatever its format: made beside its target and put
// in place inside the start's transaction, continued from the run's mark on resume, a record
// appended durably, its mark and count, and finished at every end of the run. A front end and
// the run protocol know only this; each format is a class of its own (CsvOutput, WorkbookOutput)
// and the table in output_format.h.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/carried_characters.h"
#include "common/file_identity.h"
#include "common/program_files.h"
#include "common/shop_columns.h"
#include "output/csv_file.h"
#include "output/output_format.h"
#include "output/placement.h"
#include "output/run_temporaries.h"
#include "store/rows.h"
#include "store/store.h"

namespace zlv {

// Where an output notes what a kill must not lose: the temporaries it makes, and the file it
// last put in place for the user (a file made from the run's own, as a workbook).
struct OutputLedger {
  TemporaryLedger temporaries;
  std::function<void(const FileStamp&)> placed;

  static OutputLedger Of(Store& store);
};

// What an output tells at the end of a run (texts for the user).
struct OutputEnd {
  std::string error;           // why the end failed, and where the records are
  std::string notes;           // lines the end message adds; or empty
  bool fileUnwritten = false;  // the user's file does not hold the records
};

// An interrupted run's output settled before its record goes (at a drop or a new run's start).
struct SettledOutput {
  enum class Refusal { kNone, kNotTheRuns, kBlocked };
  Refusal refusal = Refusal::kNone;  // kNotTheRuns: the user's name holds another file;
                                     // kBlocked: nothing could be kept
  std::string message;               // why it was refused, and the way out; or the notice
};

class RunOutput {
 public:
  RunOutput(OutputFormat format, ProgramFolder folder, std::filesystem::path userFile)
      : format_(format), folder_(std::move(folder)), userFile_(std::move(userFile)) {}
  virtual ~RunOutput() = default;
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;

  OutputFormat Format() const { return format_; }
  // The file the user asked for, as the user gave it.
  const std::filesystem::path& UserFile() const { return userFile_; }

  // ---- A new run's start, in this order: made, described in the record, put in place inside
  // the record's transaction, then after its commit; or abandoned when the start does not go
  // ahead.
  // Makes the output's files beside their targets (target: the user's file, resolved), each
  // noted before it is made; why not, or empty. Here: the run's file with its header, synced.
  virtual std::string MakeBeside(const std::filesystem::path& target,
                                 const TemporaryLedger& ledger);
  // What the run's record keeps of the output: its format, its files, its mark.
  virtual void Describe(RunRecord& record) const = 0;
  // The run's file put in place of its target (undone with Abandon); why not, or empty.
  std::string PutInPlace();
  virtual void AfterStart(const TemporaryLedger& ledger);
  virtual void Abandon(const TemporaryLedger& ledger);

  // ---- Continuing an interrupted run.
  // Why the record's run file is not this folder's to continue; empty when it is.
  virtual std::string RecordedElsewhere() const { return {}; }
  // The file the run appends to, how messages name it, and whether it is the user's file itself
  // (then it must be there, and may be none of the folder's own files).
  virtual std::filesystem::path RunFile() const = 0;
  virtual std::string RunFileRole() const = 0;
  virtual bool RunFileIsUsers() const = 0;
  // Why the output cannot be continued before its file is opened (the way out included); empty.
  virtual std::string ContinueProblem(Store& store) = 0;
  // The file the report must not be, given the run's file as opened and the user's name's.
  virtual FileIdentity UserFileIdentity(const FileIdentity& runFile,
                                        const FileIdentity& userName) const = 0;
  // How the open run file holds its records.
  virtual CsvEncoding EncodingOf(int fd) const = 0;
  // Continues on the run's file opened for reading and writing (the descriptor is taken over).
  bool Continue(int fd);

  // ---- The worker's part.
  // A shop's record on the disk: fields as every rule decides them, carried with the page's
  // own characters (carry gives them back). Why it could not be written, or empty.
  std::string Append(const CsvFields& fields, const CsvFields& carried,
                     const cp932::CarryTable& carry);
  FileMark Mark() const { return file_->Mark(); }
  int RecordCount() const { return file_->RecordCount(); }
  // A sentence naming the run's file: "<role> <file> <what>（<cause>）".
  std::string FileProblem(const std::string& what, int error) const;
  // At every end of the run; finished: the run ended by itself, nothing is left to resume.
  // Then, only once the run's record is gone, Retire.
  virtual OutputEnd Finish(const OutputLedger& ledger, bool finished);
  virtual void Retire() {}

  // ---- An interrupted run whose record is about to go (a drop, or a new run's start).
  virtual SettledOutput Settle(Store& /*store*/, bool /*dropping*/) { return {}; }

 protected:
  // The run's file, in encoding (made anew).
  CsvFile& NewFile(CsvEncoding encoding);
  CsvFile& File() { return *file_; }
  const ProgramFolder& Folder() const { return folder_; }
  // The run's file as messages name it: "出力ファイル <the user's>" or "記録ファイル <file>".
  std::string RunFileName() const;
  // Why the run's file no longer holds what the run wrote under its name (deleted, moved away
  // or replaced; or written by another program), or empty.
  std::string ChangedElsewhere() const;
  // A start's new run file, until it is put in place.
  const std::filesystem::path& RunTemporary() const { return runTemporary_; }

 private:
  OutputFormat format_;
  ProgramFolder folder_;
  std::filesystem::path userFile_;
  std::unique_ptr<CsvFile> file_ = std::make_unique<CsvFile>();
  // A start's: where the run's file goes (links resolved), the new file beside it until it is
  // put in place, and that placement, undone when the start's transaction fails.
  std::filesystem::path runTarget_;
  std::filesystem::path runTemporary_;
  Placement placement_;
};

// A new run's output of that format, for the user's file.
std::unique_ptr<RunOutput> NewRunOutput(OutputFormat format, const ProgramFolder& folder,
                                        const std::filesystem::path& userFile);

// What is wrong with the record's output (its format, its files): a few words for the
// sentence on the record's damage; empty when nothing is.
std::string RecordedOutputDamage(const RunRecord& record);

// The output of the run the record describes; none, with problem set (RecordedOutputDamage),
// when the record's output cannot be continued.
std::unique_ptr<RunOutput> RecordedRunOutput(const ProgramFolder& folder, const RunRecord& record,
                                             std::string& problem);

}  // namespace zlv
