// A small HTTPS server on 127.0.0.1 for client tests. It keeps every request as it arrived
// on the wire (header lines in their order, the version, the body), which a parsing server
// library cannot tell, and sends each route's response bytes as they are given, so that a
// test can also send a broken answer. One request per connection; connections are served
// one after another.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

namespace zlv::test {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string version;                   // e.g. "HTTP/1.1"
  std::vector<std::string> headerLines;  // in order, without the line ends
  std::string body;
};

// A whole response: status line, the extra header lines, Content-Length, Connection: close.
std::string HttpResponse(int status, std::string_view body,
                         const std::vector<std::string>& extraHeaderLines = {});

class TlsServer {
 public:
  // The bytes to send back; the connection is closed after them.
  using Handler = std::function<std::string(const ReceivedRequest&)>;

  // Makes a fresh authority and a server certificate for subjectAltName; the authority
  // goes to dir/ca.pem. Unrouted paths get a 404 page.
  explicit TlsServer(const std::filesystem::path& dir,
                     const std::string& subjectAltName = "IP:127.0.0.1");
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // path is the target without its query.
  void Route(const std::string& path, Handler handler);
  std::string root() const;  // "https://127.0.0.1:PORT"
  int port() const { return port_; }
  const std::filesystem::path& caFile() const { return caFile_; }
  std::vector<ReceivedRequest> requests() const;

 private:
  void Serve();
  void HandleConnection(int fd);

  std::filesystem::path caFile_;
  SSL_CTX* ctx_ = nullptr;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

}  // namespace zlv::test
