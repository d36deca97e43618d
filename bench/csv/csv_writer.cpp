// The CSV writer timed on the records a run writes: the simulator's ground truth for Tokyo, all
// genres (seed 7), repeated up to the number of rows asked for.
//   csv_writer rows DB RAW_TSV FINAL_TSV COUNT   the values as the run hands them to the writer
//                                                (RAW) and as they end up in the file (FINAL),
//                                                one record a line, tab between values, CP932
//   csv_writer write RAW_TSV OUT_CSV REPEAT      writes RAW through the CSV file REPEAT times and
//                                                prints the median time
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "output/csv_file.h"
#include "sim/reference_data.h"
#include "sim/truth.h"
#include "sim/world.h"

namespace {

using zlv::CsvFields;

int Usage() {
  std::cerr << "usage: csv_writer rows DB RAW_TSV FINAL_TSV COUNT\n"
               "       csv_writer write RAW_TSV OUT_CSV REPEAT\n";
  return 2;
}

bool Writable(const std::string& value) {
  return value.find_first_of("\t\r\n") == std::string::npos;
}

int WriteRows(const std::filesystem::path& db, const std::filesystem::path& rawFile,
              const std::filesystem::path& finalFile, long count) {
  const zlv::sim::ReferenceData data = zlv::sim::ReferenceData::Load(db);
  const zlv::sim::World world(data, 7);
  zlv::sim::Selection tokyo;
  tokyo.prefectures = {13};
  tokyo.genres = {-1};
  zlv::sim::TruthOptions options;
  options.portalRoot = "https://127.0.0.1:4433";
  const std::vector<zlv::sim::ShopRecord> records =
      zlv::sim::ExpectedRecords(world, tokyo, options);
  if (records.empty()) return std::cerr << "no records\n", 1;
  std::ofstream raw(rawFile, std::ios::binary), final(finalFile, std::ios::binary);
  for (long i = 0; i < count; ++i) {
    const zlv::sim::Columns& columns =
        records[static_cast<std::size_t>(i) % records.size()].columns;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::string written = zlv::NeutraliseFormula(zlv::DecodeEntities(columns[c]));
      if (!Writable(columns[c]) || !Writable(written)) return std::cerr << "tab or line break\n", 1;
      raw << (c ? "\t" : "") << columns[c];
      final << (c ? "\t" : "") << written;
    }
    raw << '\n';
    final << '\n';
  }
  std::cout << count << " rows from " << records.size() << " records\n";
  return raw && final ? 0 : 1;
}

std::vector<CsvFields> ReadRows(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<CsvFields> rows;
  for (std::string line; std::getline(in, line);) {
    CsvFields fields;
    std::size_t start = 0;
    for (std::size_t c = 0; c < zlv::kCsvColumnCount; ++c) {
      const std::size_t tab = std::min(line.find('\t', start), line.size());
      fields[static_cast<zlv::CsvColumn>(c)] = line.substr(start, tab - start);
      start = tab + 1;
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

int TimeWriter(const std::filesystem::path& rawFile, const std::filesystem::path& out, int repeat) {
  const std::vector<CsvFields> rows = ReadRows(rawFile);
  std::vector<double> seconds;
  for (int r = 0; r < repeat; ++r) {
    const auto start = std::chrono::steady_clock::now();
    zlv::CsvFile file;
    bool ok = file.Open(out) && file.WriteCsvHeader();
    for (const CsvFields& row : rows) ok = ok && file.WriteCsvRecord(row);
    ok = file.Close() && ok;
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) return std::cerr << "write failed\n", 1;
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  const double megabytes = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
  std::printf("%zu rows, %.1f MB: median %.3f s (%.3f-%.3f), %.1f MB/s, %.0f rows/s\n", rows.size(),
              megabytes, median, seconds.front(), seconds.back(), megabytes / median,
              static_cast<double>(rows.size()) / median);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "rows")
    return WriteRows(args[1], args[2], args[3], std::stol(args[4]));
  if (args.size() == 4 && args[0] == "write")
    return TimeWriter(args[1], args[2], std::stoi(args[3]));
  return Usage();
}
