// GetHtml and PostForm against a real HTTPS server on loopback: what goes on the wire, and
// what ends up in the response file for good, bad and broken answers.
#include "common/net/http.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "common/net/fetch.h"
#include "common/net/http_user_agent.h"
#include "https_test_server.h"
#include "sim/certificates.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zlv::sim::HttpRequest;
using zlv::test::HttpsTestServer;
using zlv::test::RawResponse;
using zlv::test::ReadFile;
using zlv::test::TempDir;
using zlv::test::WriteFile;

// What the user is told of a request: nothing for an answer, else the failure in words.
std::string Said(const zlv::RequestOutcome& outcome) {
  // Success maps to the empty string, so a test can compare the result with "" to mean the request
  // got an answer, and otherwise match the start of the cause text.
  return outcome.Ok() ? std::string() : zlv::DescribeOutcome(outcome);
}

// The rows the user-agent picker may choose from. The GET test accepts any row, the POST test
// expects index 4, and the picker test counts hits by index, so the order of rows matters.
const std::vector<std::string> kBrowserAgents = {
    "Mozilla/5.0 (Windows NT 6.2; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/52.0.2743.116 Safari/537.36 Edge/15.15063",
    "Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/52.0.2743.116 Safari/537.36 Edge/15.15063",
    "Mozilla/5.0 (Windows NT 6.3; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/51.0.2704.79 Safari/537.36 Edge/14.14393",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/64.0.3282.140 Safari/537.36 Edge/17.17134",
    "Mozilla/5.0 (Windows NT 5.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/58.0.3029.110 Safari/537.36 Edge/16.16299",
};

// A loopback socket that listens but never accepts: a client that connects to it leaves a
// connection waiting in its backlog, which WasContacted finds.
class SilentListener {
 public:
  // Binding to port 0 lets the kernel choose a free loopback port, which getsockname then reads
  // back. The socket is non-blocking, so the accept in WasContacted returns at once instead of
  // waiting.
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len);
    ::listen(fd_, 8);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  // Plain http scheme: the tests use it both as an offsite redirect target and as a URL the client
  // must refuse before connecting.
  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  // On a non-blocking socket accept returns -1 when the backlog is empty, so a pending connection
  // means some client connected. Each call takes one connection out of the backlog, so a second
  // call can answer differently.
  bool WasContacted() const {
    int fd = ::accept(fd_, nullptr, nullptr);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port with nobody listening on it.
int UnusedPort() {
  // Binds to port 0 to learn a free port, then closes the socket, so nothing listens there
  // afterwards and connections to it are refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  // The value from before the change is saved first; a null value unsets the variable instead of
  // setting it.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // Restores in reverse order, so a name set twice ends with its very first saved value. For
  // example, original "a", then Set to "b", then Set to "c" saves "a" and then "b"; undoing "b"
  // first and "a" last leaves "a".
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1)
                 : ::unsetenv(it->first.c_str());
    }
  }

 private:
  // A nullopt means the variable was absent and is unset again on restore.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Members are built in declaration order: env first, so the proxy variables are cleared before the
// server starts and restored only after it is gone. file needs dir to exist already.
class HttpTest : public ::testing::Test {
 protected:
  // A proxy of the machine running the tests must not stand between client and server.
  HttpTest() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      env.Set(name, nullptr);
    }
  }
  // Points the portal at the test server and trusts the test server's own CA file, so TLS checks
  // pass without any system certificates.
  zlv::NetworkSettings Net() const {
    zlv::NetworkSettings net;
    net.portalRoot = server.root();
    net.caFile = server.caFile().string();
    return net;
  }
  std::string Port() const { return std::to_string(server.port()); }
  // Nothing but the response file (if any) stays in the folder.
  void ExpectNoLeftovers() const {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_TRUE(entry.path() == file) << entry.path();
    }
  }

  EnvGuard env;
  TempDir dir;
  HttpsTestServer server;
  fs::path file = dir / "tmp.dat";
};

// The target, query included with its %E6 and +, must reach the server unchanged. There must be
// exactly eight header lines: Host, a User-Agent taken from the table, then six fixed lines whose
// Referer is the server root plus "/".
TEST_F(HttpTest, GetSendsTheBrowserHeaderBlockInOrder) {
  server.Route("/shopDetail/123", [](const HttpRequest&) { return RawResponse(200, "ok"); });
  Unicommon::GetHtml(Net(), server.root() + "/shopDetail/123?a=1&b=%E6+x", file);

  std::vector<HttpRequest> got = server.requests();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("GET", got[0].method);
  EXPECT_EQ("/shopDetail/123?a=1&b=%E6+x", got[0].target);
  EXPECT_EQ("HTTP/1.1", got[0].version);
  std::vector<std::string> lines = got[0].headerLines;
  ASSERT_EQ(8u, lines.size());
  EXPECT_EQ("Host: 127.0.0.1:" + Port(), lines[0]);
  ASSERT_EQ(0u, lines[1].rfind("User-Agent: ", 0));
  EXPECT_NE(kBrowserAgents.end(),
            std::find(kBrowserAgents.begin(), kBrowserAgents.end(), lines[1].substr(12)));
  std::vector<std::string> block(lines.begin() + 2, lines.end());
  EXPECT_EQ((std::vector<std::string>{
                "Accept: text/html, application/xhtml+xml, image/jxr, */*",
                "Accept-Language: ja-JP",
                "Accept-Encoding: none",
                "Connection: Keep-Alive",
                "Content-Encoding: none",
                "Referer: " + server.root() + "/",
            }),
            block);
  EXPECT_EQ("", got[0].body);
  EXPECT_EQ("ok", ReadFile(file));
}

// Three posts: one with a body, one with an empty body (Content-Length: 0), and one whose portal
// root has an upper-case scheme and a path. substr(5) drops the five letters "https" so that
// "HTTPS" takes their place. All three must reach the same host, port and target.
TEST_F(HttpTest, PostSendsTheFormHeaderBlockOverHttp10) {
  server.Route("/addr/search_zip_api",
               [](const HttpRequest&) { return RawResponse(200, "{\"data\":\"ok\"}"); });
  const std::string referer = server.root() + "/search/address/zip/";
  // A root's path is not the form's: the post goes to the root's host and port.
  const std::string rootWithPath = "HTTPS" + server.root().substr(5) + "/base/";
  for (const auto& [root, body] :
       {std::pair<std::string, std::string>{server.root(), "&zip=1000001"},
        {server.root(), ""},
        {rootWithPath, "&zip=1000001"}}) {
    SCOPED_TRACE(root + " body '" + body + "'");
    // Removing the file first makes the ReadFile check below reflect only this iteration's post.
    fs::remove(file);
    size_t before = server.requests().size();
    zlv::NetworkSettings net = Net();
    net.portalRoot = root;
    Unicommon::PostForm(net, body, file, "/addr/search_zip_api", referer);

    std::vector<HttpRequest> got = server.requests();
    ASSERT_EQ(before + 1, got.size());
    const HttpRequest& r = got.back();
    EXPECT_EQ("POST", r.method);
    EXPECT_EQ("/addr/search_zip_api", r.target);
    EXPECT_EQ("HTTP/1.0", r.version);
    EXPECT_EQ((std::vector<std::string>{
                  "Host: 127.0.0.1:" + Port(),
                  "User-Agent: " + kBrowserAgents[4],
                  "Referer: " + referer,
                  "Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
                  "Accept: application/json, text/javascript, */*; q=0.01",
                  "Accept-Language: ja,en-US;q=0.7,en;q=0.3",
                  "X-Requested-With: XMLHttpRequest",
                  "TE: Trailers",
                  "Accept-Encoding: none",
                  "Connection: Keep-Alive",
                  "Content-Length: " + std::to_string(body.size()),
              }),
              r.headerLines);
    EXPECT_EQ(body, r.body);
    EXPECT_EQ("{\"data\":\"ok\"}", ReadFile(file));
  }
}

// Two separate pickers must yield identical sequences, and over 1000 picks each of the five rows
// must appear more than 120 times; an even spread would give about 200 each.
TEST(HttpUserAgent, PicksEveryRowWithTheSameSequenceAtEveryStart) {
  Unicommon::http_internal::UserAgentPicker first, second;
  std::vector<int> counts(kBrowserAgents.size());
  for (int i = 0; i < 1000; ++i) {
    std::string_view agent = first.Next();
    ASSERT_EQ(agent, second.Next()) << "pick " << i;
    auto row = std::find(kBrowserAgents.begin(), kBrowserAgents.end(), agent);
    ASSERT_NE(kBrowserAgents.end(), row) << agent;
    ++counts[row - kBrowserAgents.begin()];
  }
  for (int count : counts) EXPECT_GT(count, 120);
}

// Both https proxy variables point at a port nobody listens on, and no_proxy is cleared so
// loopback is not exempted. The GET still succeeds, so it ignores the proxy. The POST goes through
// the proxy, fails and leaves no file, so the server sees one request only.
TEST_F(HttpTest, GetGoesDirectAndPostThroughTheEnvironmentProxy) {
  server.Route("/p", [](const HttpRequest&) { return RawResponse(200, "answer"); });
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(UnusedPort());
  env.Set("https_proxy", deadProxy.c_str());
  env.Set("HTTPS_PROXY", deadProxy.c_str());
  env.Set("no_proxy", nullptr);
  env.Set("NO_PROXY", nullptr);

  Unicommon::GetHtml(Net(), server.root() + "/p", file);
  EXPECT_EQ("answer", ReadFile(file));
  fs::remove(file);
  Unicommon::PostForm(Net(), "&zip=1", file, "/p", server.root() + "/");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(1u, server.requests().size());
}

TEST_F(HttpTest, EveryAnswerLandsInTheFileByteForByte) {
  std::string large;
  // Bytes vary over all 256 values with a slow drift; for example i = 1001 gives (7007 + 1) % 256
  // = 96.
  for (int i = 0; i < 300000; ++i) large += static_cast<char>((i * 7 + i / 1000) % 256);
  struct Row {
    const char* name;
    int status;
    std::string body;
    std::vector<std::string> headers;
  };
  const Row rows[] = {
      {"not found page", 404, "<html>404 page</html>\r\n", {}},
      {"server error page", 500, "<html>500 page</html>", {}},
      {"empty body", 200, "", {}},
      {"body of many pieces", 200, large, {}},
      {"compressed body stays compressed", 200, "\x1f\x8b\x08\x00zz", {"Content-Encoding: gzip"}},
  };
  for (const Row& row : rows) {
    // The route is replaced for each row. The lambda holds row by reference, which stays valid
    // while this iteration's requests run.
    server.Route("/answer", [&](const HttpRequest&) {
      return RawResponse(row.status, row.body, row.headers);
    });
    for (bool post : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (post ? " (POST)" : " (GET)"));
      // A stale file is written first, so each case checks that the answer replaces it entirely.
      // Statuses 404 and 500 still count as Ok and carry their status, and a gzip body is stored
      // undecoded.
      WriteFile(file, "earlier answer");
      const zlv::RequestOutcome outcome =
          post ? Unicommon::PostForm(Net(), "&zip=1", file, "/answer", server.root() + "/")
               : Unicommon::GetHtml(Net(), server.root() + "/answer", file);
      EXPECT_TRUE(outcome.Ok()) << Said(outcome);
      EXPECT_EQ(outcome.status, row.status);
      ASSERT_TRUE(fs::exists(file));
      EXPECT_TRUE(ReadFile(file) == row.body) << ReadFile(file).size() << " bytes";
      ExpectNoLeftovers();
    }
  }
}

TEST_F(HttpTest, FailedRequestsLeaveNoNewFile) {
  const std::string deadRoot = "https://127.0.0.1:" + std::to_string(UnusedPort());
  HttpsTestServer wrongName("IP:127.0.0.2");
  SilentListener plainHttp;
  server.Route("/to-http", [&](const HttpRequest&) {
    return RawResponse(302, "", {"Location: " + plainHttp.root() + "/page"});
  });
  server.Route("/loop", [&](const HttpRequest&) {
    return RawResponse(302, "", {"Location: " + server.root() + "/loop"});
  });
  server.Route("/cut", [](const HttpRequest&) {
    // Dropping the last 2500 bytes of the whole response makes the connection end before the body
    // is complete.
    std::string whole = RawResponse(200, std::string(5000, 'x'));
    return whole.substr(0, whole.size() - 2500);
  });
  // Without a CA file the test authority is not supplied, and the row expects a TLS failure.
  auto withoutCa = [&] {
    zlv::NetworkSettings net = Net();
    net.caFile.clear();
    return net;
  };
  auto withPortal = [&](const std::string& root) {
    zlv::NetworkSettings net = Net();
    net.portalRoot = root;
    return net;
  };
  struct Row {
    const char* name;
    std::function<zlv::RequestOutcome()> call;
    size_t requestsSeen;
    std::string cause;  // the start of what the user is told
    zlv::Outcome kind;
  };
  // requestsSeen counts what the main server received. The loop redirects to itself, so 11 means
  // the first request plus ten followed hops before the client gives up.
  const Row rows[] = {
      {"unreachable host", [&] { return Unicommon::GetHtml(Net(), deadRoot + "/x", file); }, 0,
       "接続先に接続できませんでした（", zlv::Outcome::kConnect},
      {"unknown authority",
       [&] { return Unicommon::GetHtml(withoutCa(), server.root() + "/x", file); }, 0,
       "接続先の証明書を確認できませんでした（", zlv::Outcome::kTls},
      {"certificate file gone",
       [&] {
         zlv::NetworkSettings net = Net();
         net.caFile = (dir / "gone.pem").string();
         return Unicommon::GetHtml(net, server.root() + "/x", file);
       },
       // Refused before libcurl is told of it: a FIFO there would hold the request for ever.
       0,
       "接続先の証明書を確認できませんでした（証明書ファイル " + (dir / "gone.pem").string() +
           " が見つかりません。",
       zlv::Outcome::kTls},
      {"certificate for another host",
       [&] {
         zlv::NetworkSettings net = Net();
         net.caFile = wrongName.caFile().string();
         return Unicommon::GetHtml(net, wrongName.root() + "/x", file);
       },
       0, "接続先の証明書を確認できませんでした（", zlv::Outcome::kTls},
      {"redirect to http",
       [&] { return Unicommon::GetHtml(Net(), server.root() + "/to-http", file); }, 1,
       "別の接続先への転送には従いません（http://127.0.0.1:", zlv::Outcome::kOffsite},
      {"endless redirects",
       [&] { return Unicommon::GetHtml(Net(), server.root() + "/loop", file); }, 11,
       "転送（リダイレクト）が多すぎます（", zlv::Outcome::kRedirects},
      {"body cut short", [&] { return Unicommon::GetHtml(Net(), server.root() + "/cut", file); }, 1,
       "通信が途中で切れました（", zlv::Outcome::kCut},
      {"plain http url", [&] { return Unicommon::GetHtml(Net(), plainHttp.root() + "/x", file); },
       0, "接続先の URL が正しくありません（", zlv::Outcome::kUrl},
      {"post to unreachable portal",
       [&] { return Unicommon::PostForm(withPortal(deadRoot), "&zip=1", file, "/x", deadRoot); }, 0,
       "接続先に接続できませんでした（", zlv::Outcome::kConnect},
      {"post without a portal",
       [&] { return Unicommon::PostForm(withPortal(""), "", file, "/x", ""); }, 0,
       "接続先の URL が正しくありません（", zlv::Outcome::kUrl},
      {"post cut short",
       [&] { return Unicommon::PostForm(Net(), "&zip=1", file, "/cut", server.root() + "/"); }, 1,
       "通信が途中で切れました（", zlv::Outcome::kCut},
  };
  for (const Row& row : rows) {
    for (bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (earlier ? ", earlier file" : ", no file"));
      size_t before = server.requests().size();
      // Each row runs once from an empty folder and once over an existing file. A failure must
      // leave the earlier file byte for byte, and must create none when there was none.
      fs::remove(file);
      if (earlier) WriteFile(file, "earlier answer");
      const zlv::RequestOutcome outcome = row.call();
      const std::string cause = Said(outcome);
      // rfind with position 0 only matches at the start, so this checks that the cause begins with
      // the expected text.
      EXPECT_EQ(cause.rfind(row.cause, 0), 0u) << cause;
      EXPECT_EQ(outcome.kind, row.kind) << zlv::OutcomeKey(outcome.kind);
      EXPECT_EQ(earlier, fs::exists(file));
      if (earlier) {
        EXPECT_EQ("earlier answer", ReadFile(file));
      }
      EXPECT_EQ(row.requestsSeen, server.requests().size() - before);
      ExpectNoLeftovers();
    }
  }
  // Neither alternate target was reached: the offsite redirect is not followed, and the plain http
  // URL is refused before connecting.
  EXPECT_TRUE(wrongName.requests().empty());
  EXPECT_FALSE(plainHttp.WasContacted());
}

// A run's requests through one fetcher, against a server that would keep each connection open
// and take up each TLS session again: every request, and every hop of a redirected one, comes on
// a connection of its own after a full handshake.
TEST_F(HttpTest, EveryRequestOfARunHasAConnectionAndAHandshakeOfItsOwn) {
  // This server keeps connections open and would resume TLS sessions. Four calls make five
  // requests, because /moved takes two hops.
  HttpsTestServer kept("IP:127.0.0.1", HttpsTestServer::Connections::kKeptOpen);
  kept.Route("/page", [](const HttpRequest&) {
    return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
  });
  kept.Route("/moved", [&](const HttpRequest&) {
    return "HTTP/1.1 302 Found\r\nLocation: " + kept.root() +
           "/page\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n";
  });
  zlv::NetworkSettings net;
  net.portalRoot = kept.root();
  net.caFile = kept.caFile().string();
  // One fetcher serves the whole run, so any reuse of connections or sessions would show up here.
  zlv::HttpFetcher run(net);
  EXPECT_EQ(Said(run.GetHtml(kept.root() + "/page", file)), "");
  EXPECT_EQ(Said(run.PostForm("&zip=1", file, "/page", kept.root() + "/")), "");
  EXPECT_EQ(Said(run.GetHtml(kept.root() + "/moved", file)), "");
  EXPECT_EQ(Said(run.GetHtml(kept.root() + "/page", file)), "");
  const std::vector<HttpRequest> requests = kept.requests();
  ASSERT_EQ(requests.size(), 5u);
  std::set<long> connections;
  for (const HttpRequest& request : requests) {
    connections.insert(request.connection);
    EXPECT_FALSE(request.resumedSession) << request.method << " " << request.target;
  }
  // One distinct connection id per request proves no connection was shared.
  EXPECT_EQ(connections.size(), requests.size());
}

// The certificates are read at a run's first request and kept for the rest of it: a file
// replaced during the run changes nothing until the next run, which reads it again.
TEST_F(HttpTest, ACertificateFileIsReadOnceARunAndAgainByTheNext) {
  server.Route("/page", [](const HttpRequest&) { return RawResponse(200, "ok"); });
  TempDir otherAuthority;
  // Creates a second, unrelated authority whose ca.pem is later copied over trusted.pem.
  zlv::sim::EnsureCertificates(otherAuthority.path(), "IP:127.0.0.1");
  const fs::path trusted = dir / "trusted.pem";
  const auto trust = [&](const fs::path& authority) {
    fs::copy_file(authority, trusted, fs::copy_options::overwrite_existing);
  };
  zlv::NetworkSettings net = Net();
  net.caFile = trusted.string();
  trust(server.caFile());
  zlv::HttpFetcher first(net);
  EXPECT_EQ(Said(first.GetHtml(server.root() + "/page", file)), "");
  trust(otherAuthority / "ca.pem");
  // The first fetcher has already read trusted.pem, so swapping the file in does not affect it.
  EXPECT_EQ(Said(first.GetHtml(server.root() + "/page", file)), "");
  EXPECT_EQ(Said(first.PostForm("&zip=1", file, "/page", server.root() + "/")), "");
  // A new fetcher reads the other authority and fails TLS before sending anything, so it adds no
  // request to the count of 4 checked below.
  EXPECT_EQ(zlv::HttpFetcher(net).GetHtml(server.root() + "/page", file).kind, zlv::Outcome::kTls);
  trust(server.caFile());
  EXPECT_EQ(Said(zlv::HttpFetcher(net).GetHtml(server.root() + "/page", file)), "");
  EXPECT_EQ(server.requests().size(), 4u);
}

// An answer that cannot be stored is a failed request whose cause names the file.
TEST_F(HttpTest, AnAnswerThatCannotBeStoredFailsNamingTheFile) {
  server.Route("/p", [](const HttpRequest&) { return RawResponse(200, "page"); });
  // The folder "gone" does not exist, so the ".part" file cannot be created; the cause names that
  // path with the system's error text.
  const fs::path unwritable = dir / "gone" / "tmp.dat";
  const std::string cause = Said(Unicommon::GetHtml(Net(), server.root() + "/p", unwritable));
  EXPECT_EQ(cause, "応答を一時ファイルに書き込めませんでした（" + unwritable.string() +
                       ".part: No such file or directory）");
  EXPECT_FALSE(fs::exists(unwritable));
}

// An answer is refused at the cap (MaxPageKB), with nothing kept of it; the cause names the
// setting and its file.
TEST_F(HttpTest, AnAnswerLargerThanTheCapFails) {
  zlv::NetworkSettings net = Net();
  // 1 KB means 1024 bytes: exactly 1024 passes and 1025 is refused. net.file is only used to name
  // the setting's file in the cause.
  net.maxPageKB = 1;
  net.file = "/home/u/db/zlv.ini";
  server.Route("/at-cap",
               [](const HttpRequest&) { return RawResponse(200, std::string(1024, 'x')); });
  server.Route("/past-cap",
               [](const HttpRequest&) { return RawResponse(200, std::string(1025, 'x')); });
  EXPECT_TRUE(Unicommon::GetHtml(net, server.root() + "/at-cap", file).Ok());
  EXPECT_EQ(fs::file_size(file), 1024u);
  fs::remove(file);
  for (bool post : {false, true}) {
    SCOPED_TRACE(post ? "POST" : "GET");
    const std::string cause =
        Said(post ? Unicommon::PostForm(net, "&zip=1", file, "/past-cap", server.root() + "/")
                  : Unicommon::GetHtml(net, server.root() + "/past-cap", file));
    EXPECT_EQ(cause,
              "応答が大きすぎます（上限 1 KB、設定ファイル /home/u/db/zlv.ini の [Network] "
              "MaxPageKB）");
    EXPECT_FALSE(fs::exists(file));
    ExpectNoLeftovers();
  }
}

// A server that accepts and never answers costs RequestSeconds, not more; a raised cancel ends
// the wait at once, and a request started after it never goes out.
TEST_F(HttpTest, TheDeadlineAndTheCancelEndARequestThatGetsNoAnswer) {
  // The kernel completes the TCP connection through the backlog, but no TLS handshake ever comes
  // back. With requestSeconds = 1 only the deadline can end the request.
  const SilentListener silent;
  const std::string url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/x";
  zlv::NetworkSettings net = Net();
  net.requestSeconds = 1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(
      Said(Unicommon::GetHtml(net, url, file)).rfind("接続先の応答が時間内に届きませんでした（", 0),
      0u);
  // Generous: far below the stall limit (60 s), which would otherwise have ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

  zlv::RequestCancel cancel;
  start = std::chrono::steady_clock::now();
  // A second thread raises the cancel 300 ms into the wait, while GetHtml is still blocked on the
  // silent listener.
  std::thread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.Raise();
  });
  EXPECT_EQ(Unicommon::GetHtml(Net(), url, file, &cancel).kind, zlv::Outcome::kCancelled);
  user.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(fs::exists(file));
  ExpectNoLeftovers();

  // The cancel stays raised, so this post must end as cancelled without the server ever seeing it.
  server.Route("/p", [](const HttpRequest&) { return RawResponse(200, "page"); });
  const size_t before = server.requests().size();
  EXPECT_EQ(Unicommon::PostForm(Net(), "&zip=1", file, "/p", server.root() + "/", &cancel).kind,
            zlv::Outcome::kCancelled);
  EXPECT_EQ(server.requests().size(), before);
}

// Redirects stay within the origin of the request's URL; methods change as browsers change
// them: 301, 302 and 303 go on as a GET without the body, 307 and 308 repeat the request.
TEST_F(HttpTest, RedirectsStayOnTheirOriginAndChangeMethodsAsBrowsersDo) {
  // Offsite cases: another server, localhost on the same port (a different host name), and the
  // same host whose port gets a trailing "0", making it a different port. The relative "page"
  // after /moved resolves to /page.
  HttpsTestServer other;
  other.Route("/page", [](const HttpRequest&) { return RawResponse(200, "other host"); });
  server.Route("/page", [](const HttpRequest&) { return RawResponse(200, "same host"); });
  const std::string localhost = "https://localhost:" + Port();
  const struct {
    int status;
    std::string location;
    const char* answer;        // empty: the request fails
    const char* postGoesOnAs;  // the method of the second request after a POST
  } cases[] = {
      {301, "/page", "same host", "GET"},  {302, server.root() + "/page", "same host", "GET"},
      {303, "page", "same host", "GET"},   {307, "/page", "same host", "POST"},
      {308, "/page", "same host", "POST"}, {302, other.root() + "/page", "", ""},
      {307, localhost + "/page", "", ""},  {302, "https://127.0.0.1:" + Port() + "0/page", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.location);
    // The route captures c by reference and is replaced on each pass.
    server.Route("/moved", [&](const HttpRequest&) {
      return RawResponse(c.status, "moved", {"Location: " + c.location});
    });
    const size_t before = server.requests().size();
    fs::remove(file);
    const std::string cause =
        Said(Unicommon::PostForm(Net(), "&zip=1000001", file, "/moved", server.root() + "/"));
    const std::vector<HttpRequest> all = server.requests();
    const std::vector<HttpRequest> got(all.begin() + static_cast<std::ptrdiff_t>(before),
                                       all.end());
    // An empty answer marks a case that must fail after the single request to /moved.
    if (*c.answer == '\0') {
      EXPECT_EQ(cause, "別の接続先への転送には従いません（" +
                           (c.location[0] == '/' ? server.root() + c.location : c.location) + "）");
      EXPECT_FALSE(fs::exists(file));
      EXPECT_EQ(got.size(), 1u);
      continue;
    }
    EXPECT_EQ(cause, "");
    EXPECT_EQ(ReadFile(file), c.answer);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].method, c.postGoesOnAs);
    EXPECT_EQ(got[1].target, "/page");
    // The second request repeats the first request's header lines; only a switch to GET drops
    // Content-Type and Content-Length, along with the body.
    std::vector<std::string> expectedHeaders = got[0].headerLines;
    if (std::string(c.postGoesOnAs) == "GET") {
      EXPECT_EQ(got[1].body, "");
      std::erase_if(expectedHeaders, [](const std::string& line) {
        return line.rfind("Content-Type:", 0) == 0 || line.rfind("Content-Length:", 0) == 0;
      });
    } else {
      EXPECT_EQ(got[1].body, "&zip=1000001");
    }
    EXPECT_EQ(got[1].headerLines, expectedHeaders);
  }
  EXPECT_TRUE(other.requests().empty());
}

// After a same-origin 302 the second request carries exactly the same header lines, Referer
// included, and the body of the 302 is not stored.
TEST_F(HttpTest, RedirectToHttpsIsFollowedWithTheSameHeaders) {
  server.Route("/moved", [&](const HttpRequest&) {
    return RawResponse(302, "old place", {"Location: " + server.root() + "/page"});
  });
  server.Route("/page", [](const HttpRequest&) { return RawResponse(200, "new place"); });
  Unicommon::GetHtml(Net(), server.root() + "/moved", file);

  EXPECT_EQ("new place", ReadFile(file));
  std::vector<HttpRequest> got = server.requests();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ("/page", got[1].target);
  EXPECT_EQ(got[0].headerLines, got[1].headerLines);
}

}  // namespace
