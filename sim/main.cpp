// zlv-sim: the local HTTPS stand-in for the delivery portal, the address-to-postal-code
// service and the national postal-code search site (see README).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

#include "sim/certificates.h"
#include "sim/router.h"
#include "sim/sim_options.h"
#include "sim/tls_server.h"
#include "sim/truth.h"

namespace {

using namespace zlv::sim;

// The database is looked for next to the running executable via the Linux /proc/self/exe link. If
// that link cannot be read, the path comes out relative, as "db/zlv_data.db" under the current
// directory.
std::filesystem::path DefaultDatabase() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return exe.parent_path() / "db" / "zlv_data.db";
}

int PrintTruth(const World& world, const SimOptions& o) {
  TruthOptions options;
  options.portalRoot = o.root;
  options.postalLookup = o.postalLookup;
  if (!o.knownFile.empty()) {
    std::ifstream in(o.knownFile);
    if (!in) {
      std::cerr << "zlv-sim: cannot read " << o.knownFile << "\n";
      return 3;
    }
    // Lines are shop names or IDs, one per line. A trailing CR from CRLF files is stripped, and
    // blank lines are skipped.
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) options.knownShops.insert(line);
    }
  }
  const std::vector<ShopRecord> records = ExpectedRecords(world, o.selection, options);
  std::cout << (o.utf8 ? ExpectedUtf8Csv(records) : ExpectedCsv(records)) << std::flush;
  return 0;
}

int PrintPostalCodes(const World& world, const SimOptions& o) {
  const auto& cities = world.data().cities();
  for (std::size_t c = 0; c < cities.size(); ++c) {
    // A postalPref of 0 means every area. Each code is printed as "areaKey,cityKey,code".
    if (o.postalPref != 0 && cities[c].areaKey != o.postalPref) continue;
    for (const std::string& code : CityPostalCodes(world, c)) {
      std::cout << cities[c].areaKey << "," << cities[c].cityKey << "," << code << "\n";
    }
  }
  std::cout << std::flush;
  return 0;
}

int Serve(const World& world, const SimOptions& o) {
  std::filesystem::create_directories(o.dir);
  EnsureCertificates(o.dir);
  // Signals go to sigwait below, never to the server's threads.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The mask is set before the server starts its threads, so they inherit it. SIGINT and SIGTERM
  // then reach only the sigwait below.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  SimService service(world, FaultPlan(o.faults, o.seed),
                     std::make_unique<RequestLog>(o.dir / "requests.log"),
                     o.timing.empty() ? nullptr : std::make_unique<RequestTiming>(o.timing));
  TlsServer server(MakeServerContext(o.dir),
                   [&](const HttpRequest& req) { return service.Handle(req); });
  int port = server.Start(o.port);
  // The URL with the port the server actually bound is printed and flushed at once, so that a
  // process reading stdout can learn it before any request.
  std::printf("https://127.0.0.1:%d\n", port);
  std::fflush(stdout);
  int received = 0;
  // This blocks until SIGINT or SIGTERM arrives, then stops the server and exits with 0.
  sigwait(&signals, &received);
  server.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // With SIGPIPE ignored, writing to a connection the client has closed returns an error instead
  // of ending the process.
  signal(SIGPIPE, SIG_IGN);
  SimOptions options;
  try {
    options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    // The plan is built and thrown away here only to check the rules early. Bad --faults then exit
    // with 2 and the usage text before the database is loaded; Serve builds the plan again.
    if (!options.faults.empty()) FaultPlan(options.faults, options.seed);
  } catch (const std::invalid_argument& e) {
    std::cerr << "zlv-sim: " << e.what() << "\n" << kUsage;
    return 2;
  }
  try {
    // Exit code 2 means bad arguments, and 3 means a failure while loading or running.
    ReferenceData data = ReferenceData::Load(options.db.empty() ? DefaultDatabase() : options.db);
    World world(data, options.seed);
    switch (options.mode) {
      case Mode::kTruth:
        return PrintTruth(world, options);
      case Mode::kPostalCodes:
        return PrintPostalCodes(world, options);
      case Mode::kServe:
        return Serve(world, options);
    }
  } catch (const std::exception& e) {
    std::cerr << "zlv-sim: " << e.what() << "\n";
    return 3;
  }
  return 0;
}
