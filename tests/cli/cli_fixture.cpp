/*
 * Test helpers for the command line: a fixture gives each test its own home folder with a copy of
 * the reference database, and can start a simulator, run the program with that home and an output
 * file, and work out the records the program should write. UseDatabase swaps the database before
 * StartSim, so the simulator and the expected records use the same data. Truth needs StartSim
 * first, because it reads the simulator's root. The free functions read the written CSV lines and
 * the progress lines on standard error.
 */
#include "cli_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "sim/reference_data.h"

namespace zlv::test {
namespace fs = std::filesystem;

const sim::World& TruthWorld() {
  // Static locals: the reference world is built once per process and shared by every fixture that
  // has not called UseDatabase.
  static const sim::ReferenceData data = sim::ReferenceData::Load(BuiltReferenceDb());
  static const sim::World world(data, std::stoull(kSimSeed));
  return world;
}

CliFixture::CliFixture() : home_(dir_ / "home") {
  fs::create_directories(home_ / "db");
  fs::copy_file(BuiltReferenceDb(), home_ / "db" / "zlv_data.db");
}

void CliFixture::UseDatabase(const fs::path& db) {
  // Replaces the home's copy and keeps a world of its own, so World() and the simulator started
  // after this both follow the new database.
  fs::copy_file(db, home_ / "db" / "zlv_data.db", fs::copy_options::overwrite_existing);
  db_ = db;
  ownData_ = std::make_unique<sim::ReferenceData>(sim::ReferenceData::Load(db));
  ownWorld_ = std::make_unique<sim::World>(*ownData_, std::stoull(kSimSeed));
}

const sim::World& CliFixture::World() const { return ownWorld_ ? *ownWorld_ : TruthWorld(); }

void CliFixture::StartSim(const std::string& faults, bool postalLookup, bool timed) {
  // The old simulator object is released before the new one is made; both would use the same dir_
  // / "sim" folder.
  sim_.reset();
  sim_ = std::make_unique<SimProcess>(
      SimOptions{dir_ / "sim", db_, kSimSeed, faults, timed ? TimingFile() : fs::path()});
  PointAtSim(home_, *sim_, postalLookup);
}

std::vector<std::string> CliFixture::RunArgs(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"run", "--home", home_.string(), "--out", OutFile().string()};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

CliResult CliFixture::Run(const std::vector<std::string>& args) { return RunCli(RunArgs(args)); }

std::vector<sim::ShopRecord> CliFixture::Truth(const sim::Selection& selection,
                                               const std::set<std::string>& knownShops,
                                               bool postalLookup) const {
  sim::TruthOptions options;
  options.portalRoot = sim_->root();
  options.postalLookup = postalLookup;
  options.knownShops = knownShops;
  return sim::ExpectedRecords(World(), selection, options);
}

std::string CliFixture::TruthCsv(const sim::Selection& selection,
                                 const std::set<std::string>& knownShops, bool postalLookup) const {
  return sim::ExpectedCsv(Truth(selection, knownShops, postalLookup));
}

std::vector<std::string> CliFixture::Records() const {
  const std::string bytes = ReadFile(OutFile());
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits on CRLF and drops the first line, the header: "h\r\nA\r\nB\r\n" gives {"A","B"}; a
  // final CRLF adds no empty line.
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

UnitLines ProgressUnits(const std::string& err, const std::string& planHead) {
  UnitLines units;
  for (std::size_t start = 0; start < err.size();) {
    std::size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(start, end - start);
    start = end + 1;
    // Only the first line starting with planHead sets planned; its number follows the head
    // directly.
    if (units.planned < 0 && line.rfind(planHead, 0) == 0) {
      units.planned = std::atoi(line.c_str() + planHead.size());
      continue;
    }
    int k = 0, n = 0, length = 0;
    // A step line starts "[k/n]"; %n is set only once the closing bracket matched. "[3/12]" with
    // 12 planned records 3, any other n records -1, and end becomes the offset just past that
    // line.
    if (std::sscanf(line.c_str(), "[%d/%d]%n", &k, &n, &length) != 2 || length == 0) continue;
    units.steps.push_back(n == units.planned ? k : -1);
    units.end = start;
  }
  return units;
}

std::vector<int> OneTo(int n) {
  std::vector<int> steps;
  for (int k = 1; k <= n; ++k) steps.push_back(k);
  return steps;
}

std::set<std::string> IdsOf(const std::vector<std::string>& records) {
  std::set<std::string> ids;
  // Takes the text between the opening quote and the next quote, the record's first value.
  for (const std::string& r : records) ids.insert(r.substr(1, r.find('"', 1) - 1));
  return ids;
}

// The values of a record line (each quoted, a quote inside doubled).
std::vector<std::string> ValuesOf(const std::string& line) {
  std::vector<std::string> values;
  std::string value;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A doubled quote inside quotes is one quote: "a""b",c gives {a"b, c}.
    if (quoted && line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      value += '"';
      ++i;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == ',' && !quoted) {
      values.push_back(std::move(value));
      value.clear();
    } else {
      value += line[i];
    }
  }
  values.push_back(value);
  return values;
}

}  // namespace zlv::test
