/*
 * Serves HTTP/1.1 over TLS on the loopback address, one thread per connection, and writes each
 * answer the way its Delivery mode asks, from a normal reply to cut, stalled, endless or dripping
 * ones. Start binds the socket, starts the accept thread and returns the port in use. AcceptLoop
 * hands each connection to Serve, which reads requests, calls the handler and passes each answer
 * to Deliver. The accept thread, the connection threads and Stop share connections_ under mutex_,
 * while stopping_ and the wake pipe end every loop. Stop joins every thread before it closes the
 * descriptors, and the destructor calls it.
 */
#include "sim/tls_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/ascii.h"

namespace zlv::sim {
namespace {

// Checked before each read, so a head may pass it by at most one 16 KiB read before the request is
// dropped.
constexpr std::size_t kMaxHead = 64 * 1024;
// A larger Content-Length is answered 400 without the body being read.
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
// Upper bound of a stall; it ends sooner when the client closes or the server stops.
constexpr int kStallLimitSeconds = 600;
constexpr auto kDripInterval = std::chrono::milliseconds(500);

}  // namespace

// Any status not listed gets the word Status, so an unexpected code still forms a status line.
std::string ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

namespace {

bool HeaderIs(const std::string& line, std::string_view name) {
  // The colon must follow the name directly: "Content-Length :" does not match, and neither does a
  // line no longer than the name.
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  return ascii::EqualsNoCase(std::string_view(line).substr(0, name.size()), name);
}

std::string HeaderValue(const std::string& line) {
  // Everything after the first colon, trimmed of spaces and tabs.
  return std::string(
      ascii::Trim(std::string_view(line).substr(line.find(':') + 1), ascii::IsSpaceOrTab));
}

bool WriteAll(SSL* ssl, std::string_view data) {
  while (!data.empty()) {
    // Pieces of at most 1 MiB keep the length within int; a partial write just advances, and the
    // first failed write fails the whole call.
    int n =
        SSL_write(ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The filler of the huge and endless answers: printable ASCII without a line break (nor < or
// >), so that a line reader meets one line that never ends and a tag cutter one piece. Written
// a block at a time, so that no answer holds more than this block.
std::string_view FillerBlock() {
  // Built once, on first use: 1024 copies of the 64-character pattern, exactly 64 KiB.
  static const std::string block = [] {
    constexpr std::string_view kPattern =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
    std::string text;
    text.reserve(64 * 1024);
    while (text.size() < 64 * 1024) text += kPattern;
    return text;
  }();
  return block;
}

bool WriteFiller(SSL* ssl, std::uint64_t length) {
  const std::string_view block = FillerBlock();
  while (length > 0) {
    // Whole blocks, then a partial one: 100000 bytes go out as 65536 and then 34464.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, block.size()));
    if (!WriteAll(ssl, block.substr(0, n))) return false;
    length -= n;
  }
  return true;
}

// Trailer lines of about 100 bytes, numbered on from next; a block at a time, so that they go
// out as fast as the client takes them and no answer holds more than one block.
std::string TrailerBlock(std::uint64_t& next) {
  const std::string_view value = FillerBlock().substr(0, 100);
  std::string block;
  block.reserve(64 * 1024 + 128);
  // Lines are added until the block reaches 64 KiB, so it overshoots by less than one line, and
  // the extra 128 reserved bytes cover that; next stays advanced, so the numbering continues in
  // the next block.
  while (block.size() < 64 * 1024) {
    block += "X-Filler-" + std::to_string(next++) + ": ";
    block += value;
    block += "\r\n";
  }
  return block;
}

// The body as chunks of at most 16 KiB, then the last chunk, whose trailer section follows.
std::string Chunked(std::string_view body) {
  std::string out;
  char size[32];
  // 16 KiB pieces with hexadecimal sizes: a 40000-byte body becomes chunks of 4000, 4000 and 1c40
  // bytes; an empty body gives only the last chunk.
  for (std::size_t pos = 0; pos < body.size(); pos += 16 * 1024) {
    const std::string_view piece = body.substr(pos, 16 * 1024);
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size;
    out += piece;
    out += "\r\n";
  }
  // No CRLF follows the last chunk, because the caller sends trailer lines next.
  return out + "0\r\n";
}

// Reads one request; nullopt when the client went away or sent something unusable.
std::optional<HttpRequest> ReadRequest(SSL* ssl, int& errorStatus) {
  std::string buf;
  char chunk[16384];
  std::size_t headEnd;
  // Reads until the blank line that ends the head; bytes after it may already belong to the body.
  while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos) {
    if (buf.size() > kMaxHead) return std::nullopt;
    int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  HttpRequest req;
  std::string head = buf.substr(0, headEnd);
  std::size_t lineStart = 0;
  bool first = true;
  // The head carries no final CRLF, so its last line ends at head.size() and lineStart then passes
  // it, which ends the loop.
  while (lineStart <= head.size()) {
    std::size_t lineEnd = head.find("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = head.size();
    std::string line = head.substr(lineStart, lineEnd - lineStart);
    if (first) {
      // The method ends at the first space and the version starts after the last, so a target that
      // contains spaces stays whole; a line with only one space, or none, is unusable.
      std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
      if (s1 == std::string::npos || s1 == s2) return std::nullopt;
      req.method = line.substr(0, s1);
      req.target = line.substr(s1 + 1, s2 - s1 - 1);
      req.version = line.substr(s2 + 1);
      first = false;
    } else {
      req.headerLines.push_back(line);
    }
    lineStart = lineEnd + 2;
  }
  std::size_t length = 0;
  for (const std::string& line : req.headerLines) {
    // Chunked request bodies are never read; such a request is answered 411.
    if (HeaderIs(line, "Transfer-Encoding")) errorStatus = 411;
    // With several Content-Length lines the last readable one wins; an unreadable one turns the
    // answer into 400.
    if (HeaderIs(line, "Content-Length")) {
      try {
        length = std::stoul(HeaderValue(line));
      } catch (const std::exception&) {
        errorStatus = 400;
      }
    }
  }
  if (length > kMaxBody) errorStatus = 400;
  // A request with an error status comes back without its body, and Serve answers it without
  // calling the handler.
  if (errorStatus) return req;
  std::string rest = buf.substr(headEnd + 4);
  // Bytes already read past the head count toward the body; reading goes on until length bytes are
  // there or the client leaves.
  while (rest.size() < length) {
    int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    rest.append(chunk, static_cast<std::size_t>(n));
  }
  req.body = rest.substr(0, length);
  return req;
}

}  // namespace

TlsServer::TlsServer(SSL_CTX* ctx, Handler handler) : ctx_(ctx), handler_(std::move(handler)) {}

TlsServer::~TlsServer() {
  Stop();
  SSL_CTX_free(ctx_);
}

int TlsServer::Start(int port) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket failed");
  int yes = 1;
  // Lets the port be bound again right after an earlier socket on it was closed.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // Only connections from this host can reach the server.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 64) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  socklen_t len = sizeof addr;
  // With port 0 the system picks a free port; getsockname reads the one in use so that Start can
  // return it.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  // The wake pipe must exist before the accept thread starts polling it.
  if (pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return ntohs(addr.sin_port);
}

void TlsServer::Stop() {
  // Only the first call does any work, whether it comes from the caller or from the destructor.
  if (stopping_.exchange(true)) return;
  if (acceptThread_.joinable()) {
    char wake = 1;
    // One byte wakes the accept thread's poll; that thread is joined first, so no connection can
    // be added while the others are shut down.
    [[maybe_unused]] ssize_t n = write(wakePipe_[1], &wake, 1);
    acceptThread_.join();
  }
  {
    std::lock_guard lock(mutex_);
    for (auto& conn : connections_) {
      // shutdown makes blocked reads and writes in the connection threads return; it runs under
      // mutex_ because Serve sets fd to -1 under the same lock before closing it, so a descriptor
      // number the system has handed out again is never shut down.
      if (conn->fd >= 0) shutdown(conn->fd, SHUT_RDWR);
    }
  }
  // Joined outside the lock, since each Serve takes mutex_ on its way out.
  for (auto& conn : connections_) conn->thread.join();
  connections_.clear();
  for (int fd : {listenFd_, wakePipe_[0], wakePipe_[1]}) {
    if (fd >= 0) close(fd);
  }
  listenFd_ = wakePipe_[0] = wakePipe_[1] = -1;
}

void TlsServer::AcceptLoop() {
  while (!stopping_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    // A failed poll, for example one interrupted by a signal, is simply retried.
    if (poll(fds, 2, -1) < 0) continue;
    // A readable wake pipe means Stop was called.
    if (fds[1].revents) break;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const auto accepted = std::chrono::steady_clock::now();
    // Thirty-second time-outs make a read or write on a silent client fail instead of blocking
    // forever.
    timeval timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::lock_guard lock(mutex_);
    // Finished connections are joined and removed here, under the lock, before the new one is
    // added.
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->done) {
        (*it)->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    // Each connection lives in its own heap object, so the reference given to its thread stays
    // valid while connections_ grows and shrinks.
    auto conn = std::make_unique<Connection>();
    conn->fd = fd;
    conn->number = ++connectionsAccepted_;
    conn->accepted = accepted;
    Connection& ref = *conn;
    connections_.push_back(std::move(conn));
    // The thread starts only after the connection is in the list, so Stop always finds it.
    ref.thread = std::thread([this, &ref] { Serve(ref); });
  }
}

void TlsServer::Serve(Connection& conn) {
  int fd = conn.fd;
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd);
  bool polite = false;
  if (SSL_accept(ssl) == 1) {
    // Whether the TLS session was resumed is known once the handshake is done, and every request
    // on this connection carries that flag.
    const bool resumed = SSL_session_reused(ssl) == 1;
    do {
      int errorStatus = 0;
      std::optional<HttpRequest> req = ReadRequest(ssl, errorStatus);
      if (!req) break;
      req->arrivedAt = std::chrono::steady_clock::now();
      req->connectedAt = conn.accepted;
      req->connection = conn.number;
      req->resumedSession = resumed;
      sockaddr_in local{};
      socklen_t len = sizeof local;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0)
        req->localPort = ntohs(local.sin_port);
      HttpResponse response;
      // Requests rejected while reading get a short error page; the handler never sees them.
      if (errorStatus) {
        response.status = errorStatus;
        response.body = "<html><body><h1>" + ReasonPhrase(errorStatus) + "</h1></body></html>\n";
      } else {
        try {
          response = handler_(*req);
        } catch (const std::exception&) {
          response.status = 500;
          response.body = "<html><body><h1>Internal Server Error</h1></body></html>\n";
        }
      }
      std::optional<std::chrono::steady_clock::time_point> lastByte;
      Deliver(ssl, fd, response, lastByte);
      if (response.delivered)
        response.delivered(lastByte.value_or(std::chrono::steady_clock::now()));
      // Only deliveries that send a whole answer count as polite; cut, stalled, endless, trailer
      // and dropped answers end the connection without a TLS close.
      polite = response.raw || response.delivery == Delivery::kNormal ||
               response.delivery == Delivery::kSlow || response.delivery == Delivery::kHuge ||
               response.delivery == Delivery::kDrip;
    } while (keepOpen_ && polite && !stopping_);
  }
  if (polite) {
    // close_notify first, then a half-close of the sending side, so the client sees the data end
    // cleanly.
    SSL_shutdown(ssl);
    shutdown(fd, SHUT_WR);
    // Let the client read everything before the socket goes, so no reset overtakes the data.
    pollfd pfd{fd, POLLIN, 0};
    char sink[4096];
    // Reads until the client closes, stays silent for 200 ms, or the server stops.
    while (!stopping_ && poll(&pfd, 1, 200) > 0 && recv(fd, sink, sizeof sink, 0) > 0) {
    }
  }
  SSL_free(ssl);
  {
    std::lock_guard lock(mutex_);
    // fd becomes -1 under the lock before the descriptor is closed, so Stop never shuts down a
    // number the system may hand out again.
    conn.fd = -1;
  }
  close(fd);
  // Set last: AcceptLoop joins a connection only once done is true, when its thread has nothing
  // left to do.
  conn.done = true;
}

void TlsServer::Deliver(SSL* ssl, int fd, const HttpResponse& response,
                        std::optional<std::chrono::steady_clock::time_point>& lastByte) {
  if (response.raw) {
    // A raw answer is written exactly as given, then rawRepeat is sent again after each pause
    // until the client leaves, a write fails or the server stops.
    if (!WriteAll(ssl, *response.raw) || response.rawRepeat.empty()) return;
    while (PauseUnlessGone(fd, response.rawRepeatPause) && WriteAll(ssl, response.rawRepeat)) {
    }
    return;
  }
  if (response.delivery == Delivery::kDrop) return;
  std::string_view body = response.body;
  // A body longer than the padded length is cut to that length, so the announced Content-Length
  // still holds.
  if (response.delivery == Delivery::kHuge && body.size() > response.paddedLength)
    body = body.substr(0, response.paddedLength);
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     ReasonPhrase(response.status) + "\r\nContent-Type: " + response.contentType +
                     "\r\n";
  for (const std::string& line : response.headerLines) head += line + "\r\n";
  // Without a length the body ends where the connection does, or the chunks say.
  if (response.delivery == Delivery::kTrailers) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (response.delivery != Delivery::kEndless) {
    // A huge answer announces the padded length: a 1000-byte body padded to 1048576 says 1048576
    // and is followed by 1047576 filler bytes.
    head +=
        "Content-Length: " +
        std::to_string(response.delivery == Delivery::kHuge ? response.paddedLength : body.size()) +
        "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  switch (response.delivery) {
    case Delivery::kNormal: {
      const std::string whole = head + response.body;
      if (!response.delivered) {
        WriteAll(ssl, whole);
        break;
      }
      // The time is taken before the last byte goes, never after the client may have read it.
      const std::string_view all(whole);
      // Everything but the last byte, then the time, then the last byte; whole is never empty,
      // since it contains the head.
      if (!WriteAll(ssl, all.substr(0, all.size() - 1))) break;
      lastByte = std::chrono::steady_clock::now();
      WriteAll(ssl, all.substr(all.size() - 1));
      break;
    }
    case Delivery::kCut:
      // The full length is announced but only half the body is sent, so the client sees the
      // connection end early.
      WriteAll(ssl, head + std::string(body.substr(0, body.size() / 2)));
      break;
    case Delivery::kSlow:
      // After a 200 ms start, 4 KiB pieces go out 5 ms apart: a 40000-byte body takes ten pieces.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (!WriteAll(ssl, head)) return;
      for (std::size_t pos = 0; pos < body.size() && !stopping_; pos += 4096) {
        if (!WriteAll(ssl, body.substr(pos, 4096))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      break;
    case Delivery::kStall:
      // At most 1000 bytes and never more than half the body, then a wait of up to
      // kStallLimitSeconds.
      WriteAll(ssl,
               head + std::string(body.substr(0, std::min<std::size_t>(1000, body.size() / 2))));
      PauseUnlessGone(fd, std::chrono::seconds(kStallLimitSeconds));
      break;
    case Delivery::kHuge:
      if (WriteAll(ssl, head + std::string(body)))
        WriteFiller(ssl, response.paddedLength - body.size());
      break;
    case Delivery::kEndless:
      if (!WriteAll(ssl, head + std::string(body))) return;
      // A write fails once the client has closed (or stopped reading for the send time-out).
      while (!stopping_ && WriteAll(ssl, FillerBlock())) {
      }
      break;
    case Delivery::kTrailers: {
      if (!WriteAll(ssl, head + Chunked(body))) return;
      // The trailer section never ends: no empty line ever follows.
      std::uint64_t next = 1;
      while (!stopping_ && WriteAll(ssl, TrailerBlock(next))) {
      }
      break;
    }
    case Delivery::kDrip:
      if (!WriteAll(ssl, head)) return;
      // One byte per kDripInterval, so a 2000-byte body takes about 1000 seconds.
      for (std::size_t pos = 0; pos < body.size(); ++pos) {
        if (!PauseUnlessGone(fd, kDripInterval) || !WriteAll(ssl, body.substr(pos, 1))) return;
      }
      break;
    case Delivery::kDrop:
      break;
  }
}

bool TlsServer::PauseUnlessGone(int fd, std::chrono::milliseconds pause) {
  // Polls in 100 ms steps, so a Stop is noticed within one step.
  auto until = std::chrono::steady_clock::now() + pause;
  char sink[4096];
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    pollfd pfd{fd, POLLIN, 0};
    int ready = poll(&pfd, 1, 100);
    if (ready < 0) return false;
    if (ready > 0) {
      // Whatever the client still sends (its close alert) is of no use: only its end counts.
      ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
      // recv returning 0 is the client's orderly close; any error other than EAGAIN or EINTR also
      // counts as the client being gone.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    }
  }
  // A pause cut short by Stop reports false, so the caller stops writing.
  return !stopping_;
}

}  // namespace zlv::sim
