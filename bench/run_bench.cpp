// Whole zelvino-cli runs against zlv-sim with PauseScale=0, as separate processes on loopback:
// wall time per shop written and the run's peak resident memory. Two selections of different
// size show whether memory grows with the number of shops. Runs and single requests trust either
// the simulator's certificate alone or the system bundle followed by it: the second costs what
// real use costs (libcurl's bundle read whole), the first is the floor.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/net/fetch.h"
#include "common/settings.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace zlv::bench {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  double seconds = 0;
  long peakRssKb = 0;
  int exitCode = -1;
};

CliRun RunCli(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  CliRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakRssKb = usage.ru_maxrss;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

enum class Trust { kSimOnly, kSystemAndSim };

// The certificate file to trust: the simulator's, or the system bundle followed by it.
fs::path TrustFile(const test::SimProcess& sim, Trust trust, const fs::path& dir) {
  if (trust == Trust::kSimOnly) return sim.caFile();
  const fs::path file = dir / "system-and-sim.pem";
  test::WriteFile(
      file, test::ReadFile("/etc/ssl/certs/ca-certificates.crt") + test::ReadFile(sim.caFile()));
  return file;
}

long CountRecords(const fs::path& csv) {
  const std::string bytes = test::ReadFile(csv);
  long lines = 0;
  for (char c : bytes) lines += c == '\n';
  return lines > 0 ? lines - 1 : 0;
}

void WholeRun(benchmark::State& state, Trust trust, std::vector<std::string> selection) {
  test::TempDir dir;
  test::SimProcess sim({dir / "sim", {}, "7", {}});
  const fs::path home = dir / "home";
  fs::create_directories(home / "db");
  fs::copy_file(test::BuiltReferenceDb(), home / "db" / "zlv_data.db");
  test::PointAtSim(home, sim);
  if (!WriteIniValue(home / "db" / "zlv.ini", "Network", "CaFile",
                     TrustFile(sim, trust, dir.path()).string()))
    throw std::runtime_error("cannot write zlv.ini");
  const fs::path out = dir / "out.csv";
  std::vector<std::string> args = {(fs::path(ZLV_BUILD_DIR) / "bin" / "zelvino-cli").string(),
                                   "run",
                                   "--home",
                                   home.string(),
                                   "--out",
                                   out.string()};
  args.insert(args.end(), selection.begin(), selection.end());

  long shops = 0;
  long peakKb = 0;
  double seconds = 0;
  for (auto _ : state) {
    const CliRun run = RunCli(args);
    if (run.exitCode != 0) throw std::runtime_error("zelvino-cli run failed");
    state.SetIterationTime(run.seconds);
    seconds += run.seconds;
    shops += CountRecords(out);
    peakKb = std::max(peakKb, run.peakRssKb);
  }
  state.counters["shops"] = static_cast<double>(shops) / static_cast<double>(state.iterations());
  state.counters["shops_per_s"] = static_cast<double>(shops) / seconds;
  state.counters["ms_per_shop"] = 1000 * seconds / static_cast<double>(shops);
  state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024;
}

BENCHMARK_CAPTURE(WholeRun, ward_two_genres, Trust::kSimOnly,
                  {"--pref", "13", "--cities", "千代田区,中央区,港区", "--genres", "13,20"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeRun, ward_two_genres_system_certificates, Trust::kSystemAndSim,
                  {"--pref", "13", "--cities", "千代田区,中央区,港区", "--genres", "13,20"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeRun, tokyo_all_genres, Trust::kSimOnly, {"--prefs", "13", "--all-genres"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One request after another, the way a run makes them (one fetcher for the run, a fresh
// connection and TLS handshake per request, the body to the response file): the floor under the
// time of every item of a run. The CPU column is the client's alone (the simulator is another
// process).
void SingleRequest(benchmark::State& state, Trust trust, std::string path) {
  test::TempDir dir;
  test::SimProcess sim({dir / "sim", {}, "7", {}});
  NetworkSettings net;
  net.portalRoot = sim.root();
  net.caFile = TrustFile(sim, trust, dir.path()).string();
  HttpFetcher fetcher(net);
  const fs::path file = dir / "tmp.dat";
  for (auto _ : state) {
    if (!fetcher.GetHtml(sim.root() + path, file).Ok()) throw std::runtime_error("request failed");
  }
  state.counters["body_KB"] = static_cast<double>(fs::file_size(file)) / 1024;
}
constexpr const char* kDetailPage = "/shopDetail/13001009";
constexpr const char* kPostalAnswer =
    "/PostanWs.aspx?inputWords=%E6%9D%B1%E4%BA%AC%E9%83%BD%E5%8D%83%E4%BB%A3%E7%94%B0%E5%8C%BA";
BENCHMARK_CAPTURE(SingleRequest, detail_page, Trust::kSimOnly, kDetailPage)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SingleRequest, detail_page_system_certificates, Trust::kSystemAndSim, kDetailPage)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SingleRequest, postal_answer, Trust::kSimOnly, kPostalAnswer)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SingleRequest, postal_answer_system_certificates, Trust::kSystemAndSim,
                  kPostalAnswer)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zlv::bench
