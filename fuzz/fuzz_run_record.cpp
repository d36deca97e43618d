// The interrupted run's record as --resume reads it from the database, where anyone who can
// write the program folder can edit it: the selection and the counts (JSON), checked against
// the reference data of a real database (a copy of the one the build makes, made once per
// process), and the run continued from it when the check finds nothing wrong.
//
// Input: the record's fields, one a line: selection, counts, latest counts, output file,
// format, journal, position ("POSTNUM AREA CITY GENRE", none when the line is empty), file
// mark ("LENGTH DIGEST", none when empty).
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_config.h"
#include "run/run_counts.h"
#include "run/run_record.h"
#include "store/rows.h"
#include "store/store.h"

namespace {

std::vector<std::string_view> Fields(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find(separator, begin);
    fields.push_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) return fields;
    begin = end + 1;
  }
}

template <typename Number>
Number NumberOf(const std::vector<std::string_view>& words, std::size_t i) {
  Number number{};
  if (i < words.size()) std::from_chars(words[i].data(), words[i].data() + words[i].size(), number);
  return number;
}

zlv::RunRecord RecordOf(std::string_view text) {
  std::vector<std::string_view> lines = Fields(text, '\n');
  lines.resize(8);
  zlv::RunRecord record;
  record.selection = lines[0];
  record.counts = lines[1];
  record.latestCounts = lines[2];
  record.outFile = lines[3];
  record.format = lines[4];
  record.journal = lines[5];
  if (!lines[6].empty()) {
    const std::vector<std::string_view> words = Fields(lines[6], ' ');
    record.position = zlv::RunPosition{std::string(words[0]), NumberOf<int>(words, 1),
                                       NumberOf<int>(words, 2), NumberOf<int>(words, 3)};
  }
  if (!lines[7].empty()) {
    const std::vector<std::string_view> words = Fields(lines[7], ' ');
    zlv::FileMark mark;
    mark.length = NumberOf<long long>(words, 0);
    if (words.size() > 1) mark.lastRecordDigest = words[1];
    record.fileMark = mark;
  }
  return record;
}

// The database the build makes, copied into the process's scratch folder once.
zlv::Store& ReferenceStore() {
  static const std::filesystem::path copy = [] {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("zlv-fuzz-run-record-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ZLV_FUZZ_REFERENCE_DATABASE, folder / "zlv_data.db",
                               std::filesystem::copy_options::overwrite_existing);
    return folder / "zlv_data.db";
  }();
  static zlv::Store store(copy);
  return store;
}

// What a resume keeps of a text is what it writes back: read again, the same.
void CheckSelection(const std::string& json) {
  const std::optional<zlv::RunSelection> selection = zlv::SelectionFromJson(json);
  if (!selection) return;
  const std::string written = zlv::SelectionToJson(*selection);
  const std::optional<zlv::RunSelection> again = zlv::SelectionFromJson(written);
  if (!again || zlv::SelectionToJson(*again) != written) __builtin_trap();
}

void CheckCounts(const std::string& json) {
  const std::string written = zlv::CountsToJson(zlv::CountsFromJson(json));
  if (zlv::CountsToJson(zlv::CountsFromJson(written)) != written) __builtin_trap();
  zlv::CountsText(zlv::CountsFromJson(json));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zlv::RunRecord record =
      RecordOf(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckSelection(record.selection);
  CheckCounts(record.counts);
  CheckCounts(record.latestCounts);
  const std::string problem = zlv::RunRecordProblem(record, ReferenceStore());
  if (problem.empty()) {
    zlv::RunConfig config;
    if (!zlv::ContinueRun(record, config)) __builtin_trap();
  }
  return 0;
}
