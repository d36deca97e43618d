// Checks a finished whole-genre zelvino-cli run against zlv-sim under random faults:
//   - the run sent exactly the requests its walk calls for, given which answers failed
//     (nothing retried, nothing skipped, every target and every new address and shop);
//   - the file is a header and whole CR LF records, no shop twice, and the shops written
//     are exactly those reachable through listings that did not fail;
//   - each record equals the ground truth's record for its shop, or its listing-only record
//     when the detail page failed, or the truth with 郵便番号 empty when the postal answer did.
// Usage: soak_check --db FILE --seed S --root URL --prefs K[,K...] --log FILE --csv FILE
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "common/settings.h"
#include "faulted_walk.h"
#include "sim/reference_data.h"
#include "sim/truth_csv.h"
#include "temp_dir.h"

namespace {

using namespace zlv;

std::map<std::string, std::string> ParseArgs(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* key : {"--db", "--seed", "--root", "--prefs", "--log", "--csv"}) {
    if (!args.count(key)) throw std::invalid_argument(std::string("missing ") + key);
  }
  return args;
}

std::vector<int> Keys(const std::string& list) {
  std::vector<int> keys;
  std::stringstream in(list);
  for (std::string key; std::getline(in, key, ',');) keys.push_back(std::stoi(key));
  return keys;
}

int failures = 0;
void Fail(const std::string& what) {
  if (++failures <= 20) std::cerr << "soak_check: " << what << "\n";
}

void CheckRequests(const soak::FaultedWalk& walk, const std::vector<test::LoggedRequest>& log) {
  std::size_t i = 0;
  for (const test::LoggedRequest& r : log) {
    const soak::WalkedRequest got = soak::Classify(r);
    if (got.kind == "postal") continue;
    if (i >= walk.requests.size()) return Fail("extra request #" + std::to_string(r.seq));
    const soak::WalkedRequest& want = walk.requests[i++];
    if (got.kind != want.kind || got.key != want.key) {
      return Fail("request #" + std::to_string(r.seq) + " is " + got.kind + " " + got.key +
                  ", the walk calls for " + want.kind + " " + want.key);
    }
  }
  if (i != walk.requests.size()) Fail("the run stopped before its walk ended");
}

std::size_t CheckRecords(const soak::FaultedWalk& walk, const std::vector<sim::ShopRecord>& truth,
                         const std::string& csv) {
  std::map<std::string, const sim::ShopRecord*> byId;
  for (const sim::ShopRecord& r : truth) byId[r.id] = &r;
  const std::set<std::string> reachable(walk.shops.begin(), walk.shops.end());
  const std::string header = sim::CsvHeaderLine();
  if (csv.compare(0, header.size(), header) != 0) Fail("the file does not start with the header");
  if (csv.size() < 2 || csv.compare(csv.size() - 2, 2, "\r\n") != 0) Fail("last line unended");
  std::set<std::string> written;
  for (std::size_t at = header.size(); at < csv.size();) {
    const std::size_t end = csv.find("\r\n", at);
    const std::string line = csv.substr(at, end == std::string::npos ? end : end + 2 - at);
    at = end == std::string::npos ? csv.size() : end + 2;
    const std::string id = line.substr(1, line.find('"', 1) - 1);
    if (!written.insert(id).second) Fail("shop " + id + " written twice");
    if (!reachable.count(id) || !byId.count(id)) {
      Fail("shop " + id + " written but not reachable");
      continue;
    }
    sim::Columns expected = byId[id]->columns;
    if (walk.failedDetail.count(id)) {
      expected = byId[id]->listingOnly;
    } else if (walk.failedPostal.count(id)) {
      expected[8].clear();
    }
    if (line != sim::CsvRecordLine(expected)) Fail("shop " + id + " differs from the truth");
  }
  for (const std::string& id : walk.shops) {
    if (!written.count(id)) Fail("reachable shop " + id + " not written");
  }
  return written.size();
}

}  // namespace

int main(int argc, char** argv) try {
  const std::map<std::string, std::string> args = ParseArgs(argc, argv);
  const sim::ReferenceData data = sim::ReferenceData::Load(args.at("--db"));
  const sim::World world(data, std::stoull(args.at("--seed")));
  const sim::Selection selection{Keys(args.at("--prefs")), 0, {}, {-1}};
  const std::vector<test::LoggedRequest> log = test::ReadRequestLog(args.at("--log"));

  // The run's settings are the defaults: scripts/soak.sh sets only the connection and pauses.
  const NetworkSettings defaults;
  const soak::FaultedWalk walk =
      soak::ReplayWalk(world, selection, log, {defaults.retries, defaults.retryMaxSeconds});
  CheckRequests(walk, log);
  sim::TruthOptions options;
  options.portalRoot = args.at("--root");
  const std::vector<sim::ShopRecord> truth = sim::ExpectedRecords(world, selection, options);
  const std::size_t written = CheckRecords(walk, truth, test::ReadFile(args.at("--csv")));

  std::size_t failed = 0;
  for (const test::LoggedRequest& r : log) failed += soak::Failed(r);
  std::printf(
      "soak_check: %zu requests, %zu failed (%.1f %%); truth %zu shops, reachable %zu "
      "(%.1f %% lost with failed address answers and listings), written %zu, listing-only %zu, "
      "without postal code %zu; %d problems\n",
      log.size(), failed, 100.0 * static_cast<double>(failed) / static_cast<double>(log.size()),
      truth.size(), walk.shops.size(),
      100.0 * static_cast<double>(truth.size() - walk.shops.size()) /
          static_cast<double>(truth.size()),
      written, walk.failedDetail.size(), walk.failedPostal.size(), failures);
  return failures == 0 ? 0 : 1;
} catch (const std::exception& e) {
  std::cerr << "soak_check: " << e.what() << "\n";
  return 2;
}
