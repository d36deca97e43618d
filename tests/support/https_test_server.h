// The simulator's HTTPS server with routes of a test's own, for the HTTP client tests. It
// keeps every request as it arrived (header lines in order, version, body) and sends each
// route's bytes exactly as given, so that a test can send a broken answer too.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/http_types.h"
#include "sim/tls_server.h"
#include "temp_dir.h"

namespace zlv::test {

// A whole response: status line, the extra header lines, Content-Length, Connection: close.
std::string RawResponse(int status, std::string_view body,
                        const std::vector<std::string>& extraHeaderLines = {});

class HttpsTestServer {
 public:
  // The bytes to send back; the connection is closed after them unless kept open.
  using Handler = std::function<std::string(const sim::HttpRequest&)>;

  // kOneAnswer closes a connection after its answer; kKeptOpen reads on while the client asks.
  enum class Connections { kOneAnswer, kKeptOpen };

  // A fresh authority and a server certificate for subjectAltName (OpenSSL's notation).
  // Unrouted paths get a 404 page.
  explicit HttpsTestServer(const char* subjectAltName = "IP:127.0.0.1",
                           Connections connections = Connections::kOneAnswer);

  // path is the target without its query.
  void Route(const std::string& path, Handler handler);
  // An answer that never ends: head, then tail again and again, pause apart, until the client
  // goes.
  void RouteEndless(const std::string& path, std::string head, std::string tail,
                    std::chrono::milliseconds pause = {});
  std::string root() const;  // "https://127.0.0.1:PORT"
  int port() const { return port_; }
  std::filesystem::path caFile() const { return certificates_.path() / "ca.pem"; }
  std::vector<sim::HttpRequest> requests() const;

 private:
  sim::HttpResponse Answer(const sim::HttpRequest& request);

  TempDir certificates_;
  mutable std::mutex mutex_;
  std::map<std::string, std::function<sim::HttpResponse(const sim::HttpRequest&)>> routes_;
  std::vector<sim::HttpRequest> requests_;
  sim::TlsServer server_;  // last: stopped before the routes go
  int port_ = 0;
};

}  // namespace zlv::test
