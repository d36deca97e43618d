// A program folder with the built reference database, a simulator it points at, and the
// simulator's ground truth for a selection.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli_process.h"
#include "sim/truth.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace zlv::test {

inline constexpr const char* kSimSeed = "7";

// Small selections of 東京都 with every genre, the size most run tests need.
inline const std::vector<std::string> kChiyoda = {"--pref", "13", "--cities", "千代田区",
                                                  "--all-genres"};
inline const std::vector<std::string> kChiyodaChuo = {"--pref", "13", "--cities", "千代田区,中央区",
                                                      "--all-genres"};
inline const std::vector<std::string> kChiyodaChuoMinato = {"--pref", "13", "--cities",
                                                            "千代田区,中央区,港区", "--all-genres"};

class CliFixture : public ::testing::Test {
 protected:
  CliFixture();

  // Gives the program folder, the simulator and the truth this reference database instead of
  // the built one; before StartSim.
  void UseDatabase(const std::filesystem::path& db);
  // Starts the simulator (with the fault plan, if any) and points the settings at it; timed:
  // the simulator writes TimingFile().
  void StartSim(const std::string& faults = "", bool postalLookup = true, bool timed = false);

  const std::filesystem::path& Home() const { return home_; }
  std::filesystem::path OutFile() const { return dir_ / "out.csv"; }
  std::filesystem::path TimingFile() const { return dir_ / "timing.tsv"; }
  SimProcess& Sim() { return *sim_; }

  // "run --home HOME --out OUT" and the given arguments.
  CliResult Run(const std::vector<std::string>& args);
  std::vector<std::string> RunArgs(const std::vector<std::string>& args) const;

  // The records a run of the selection must write.
  std::vector<sim::ShopRecord> Truth(const sim::Selection& selection,
                                     const std::set<std::string>& knownShops = {},
                                     bool postalLookup = true) const;
  // The whole file a run of the selection must leave.
  std::string TruthCsv(const sim::Selection& selection,
                       const std::set<std::string>& knownShops = {},
                       bool postalLookup = true) const;

  // The records of a written file (CP932 lines without CR LF), header excluded.
  std::vector<std::string> Records() const;

 private:
  const sim::World& World() const;

  TempDir dir_;
  std::filesystem::path home_;
  std::unique_ptr<SimProcess> sim_;
  std::filesystem::path db_;  // empty: the built reference database
  std::unique_ptr<sim::ReferenceData> ownData_;
  std::unique_ptr<sim::World> ownWorld_;
};

// The simulator's world for the built database and kSimSeed, loaded once.
const sim::World& TruthWorld();

// The values of a record line (each quoted, a quote inside doubled).
std::vector<std::string> ValuesOf(const std::string& line);

// The progress of a command on stderr without a terminal: the count its plan's line (the first
// line starting with planHead) gives, the k of each "[k/N]" line in order, and the byte where the
// last of them ends. N is -1 without a plan's line; a line whose N differs from the plan's gives
// k = -1.
struct UnitLines {
  int planned = -1;
  std::vector<int> steps;
  std::size_t end = 0;
};
UnitLines ProgressUnits(const std::string& err, const std::string& planHead);

// 1, 2, ..., n.
std::vector<int> OneTo(int n);

// Shop IDs of record lines (the first quoted value).
std::set<std::string> IdsOf(const std::vector<std::string>& records);

}  // namespace zlv::test
