// The header and trailer lines of an answer, against a real HTTPS server on loopback: they are
// bounded for the whole request, redirects included, and never pass for progress.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/net/http.h"
#include "https_test_server.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zlv::test::HttpsTestServer;
using zlv::test::TempDir;

const std::string kTooLarge = "応答が大きすぎます（ヘッダーと付属行、上限 256 KB）";

// Header lines of about the given size in all, each of them short.
std::string HeaderLines(const std::string& name, size_t bytes) {
  std::string lines;
  for (int i = 0; lines.size() < bytes; ++i) {
    lines += name + "-" + std::to_string(i) + ": " + std::string(60, 'v') + "\r\n";
  }
  return lines;
}

// The process's peak resident size in KiB, after the peak is reset to the present size where
// the kernel allows it.
long PeakKiB(bool reset) {
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

class HttpHeaderBoundTest : public ::testing::Test {
 protected:
  // A POST goes through the environment's proxy: none may stand between client and server.
  HttpHeaderBoundTest() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      if (const char* value = std::getenv(name)) savedProxies.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  ~HttpHeaderBoundTest() override {
    for (const auto& [name, value] : savedProxies) ::setenv(name.c_str(), value.c_str(), 1);
  }
  zlv::NetworkSettings Net() const {
    zlv::NetworkSettings net;
    net.portalRoot = server.root();
    net.caFile = server.caFile().string();
    return net;
  }
  // What the user is told of the request: nothing for an answer, else the failure in words.
  static std::string Said(const zlv::RequestOutcome& outcome) {
    return outcome.Ok() ? std::string() : zlv::DescribeOutcome(outcome);
  }
  std::string Get(const std::string& path, const zlv::NetworkSettings& net) {
    return Said(Unicommon::GetHtml(net, server.root() + path, file));
  }
  std::string Post(const std::string& path, const zlv::NetworkSettings& net) {
    return Said(Unicommon::PostForm(net, "&zip=1", file, path, server.root() + "/"));
  }
  void ExpectNothingKept() const {
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }

  std::vector<std::pair<std::string, std::string>> savedProxies;
  TempDir dir;
  HttpsTestServer server;
  fs::path file = dir / "tmp.dat";
};

// A short chunked body and then trailer lines without end: the request fails at the bound,
// soon, having held little memory, where the stall check alone would have let it grow for
// StallSeconds.
TEST_F(HttpHeaderBoundTest, EndlessTrailersFailAtTheBound) {
  server.RouteEndless("/trailers",
                      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n"
                      "Connection: close\r\n\r\n5\r\nhello\r\n0\r\n",
                      HeaderLines("X-Trailer", 64 * 1024));
  zlv::NetworkSettings net = Net();
  net.stallSeconds = 3;  // short, so that a client without the bound grows for a few seconds only
  const long peakBefore = PeakKiB(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get("/trailers", net), kTooLarge);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(net.stallSeconds));
  EXPECT_LT(PeakKiB(false) - peakBefore, 64 * 1024);
  ExpectNothingKept();
}

// Ordinary heads and trailers pass whole; the bound is the request's, so that a chain of
// redirects whose heads each stay well under it fails once they add up past it.
TEST_F(HttpHeaderBoundTest, TheBoundHoldsForTheWholeChainOfRedirects) {
  const auto hop = [](const std::string& status, const std::string& extra) {
    return "HTTP/1.1 " + status + "\r\n" + extra + HeaderLines("X-Hop", 100 * 1024) +
           "Content-Length: 4\r\nConnection: close\r\n\r\nbody";
  };
  server.Route("/first", [&](const auto&) { return hop("302 Found", "Location: /second\r\n"); });
  server.Route("/second", [&](const auto&) { return hop("302 Found", "Location: /last\r\n"); });
  server.Route("/last", [&](const auto&) { return hop("200 OK", ""); });
  server.Route("/chunked", [](const auto&) {
    return "HTTP/1.1 200 OK\r\n" + HeaderLines("X-Head", 120 * 1024) +
           "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n4\r\npage\r\n0\r\n" +
           HeaderLines("X-Trailer", 120 * 1024) + "\r\n";
  });
  const struct {
    const char* path;
    size_t hops;
    std::string cause;
    const char* body;
  } cases[] = {
      {"/last", 1, "", "body"},
      {"/chunked", 1, "", "page"},
      {"/second", 2, "", "body"},
      {"/first", 3, kTooLarge, nullptr},
  };
  for (const auto& c : cases) {
    for (bool post : {false, true}) {
      SCOPED_TRACE(std::string(c.path) + (post ? " POST" : " GET"));
      fs::remove(file);
      const size_t before = server.requests().size();
      EXPECT_EQ(post ? Post(c.path, Net()) : Get(c.path, Net()), c.cause);
      EXPECT_EQ(server.requests().size() - before, c.hops);
      if (c.body) {
        EXPECT_EQ(zlv::test::ReadFile(file), c.body);
      } else {
        ExpectNothingKept();
      }
    }
  }
}

// Header and trailer lines that keep coming, slowly and well under the bound, are no progress:
// the stall check ends the request as if nothing came.
TEST_F(HttpHeaderBoundTest, TricklingHeadOrTrailersIsAStall) {
  server.RouteEndless("/head", "HTTP/1.1 200 OK\r\n", "X-Slow: 1\r\n",
                      std::chrono::milliseconds(200));
  server.RouteEndless("/trailers",
                      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                      "4\r\npage\r\n0\r\n",
                      "X-Slow: 1\r\n", std::chrono::milliseconds(200));
  zlv::NetworkSettings net = Net();
  net.stallSeconds = 1;
  net.requestSeconds = 120;
  for (const char* path : {"/head", "/trailers"}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    const std::string cause = Get(path, net);
    EXPECT_EQ(cause.rfind("接続先からの応答が途中で止まりました（", 0), 0u) << cause;
    // The stall check averages over a few seconds; the deadline is far off.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ExpectNothingKept();
  }
}

}  // namespace
