// A small HTTPS/1.1 server on a loopback port. It reads each request by hand so that the
// header lines are kept in the order they arrived, answers once per connection (or, asked to,
// as long as the client goes on asking on it), and can deliver an answer faultily (dropped,
// cut, slow, stalled) on request of the handler.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sim/http_types.h"

namespace zlv::sim {

// The phrase of the status line ("Status" for a code without one of its own here).
std::string ReasonPhrase(int status);

class TlsServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // Takes ownership of ctx.
  TlsServer(SSL_CTX* ctx, Handler handler);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // Binds 127.0.0.1:port (0: any free port) and starts accepting; returns the port.
  // Throws std::runtime_error.
  int Start(int port);
  // Keeps a connection open after a whole answer and reads the next request on it, so that a
  // client that would use a connection again can be seen doing so. Before Start.
  void KeepConnectionsOpen() { keepOpen_ = true; }
  void Stop();

 private:
  struct Connection {
    int fd = -1;
    long number = 0;
    std::chrono::steady_clock::time_point accepted;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void AcceptLoop();
  void Serve(Connection& conn);
  // Sets lastByte just before the last byte of a whole plain answer goes out.
  void Deliver(SSL* ssl, int fd, const HttpResponse& response,
               std::optional<std::chrono::steady_clock::time_point>& lastByte);
  // Waits for pause; false as soon as the client has gone or the server stops.
  bool PauseUnlessGone(int fd, std::chrono::milliseconds pause);

  SSL_CTX* ctx_;
  Handler handler_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  bool keepOpen_ = false;
  long connectionsAccepted_ = 0;
  std::thread acceptThread_;
  std::mutex mutex_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace zlv::sim
