/*
 * Serves HTTPS for tests on a loopback port of its own. The constructor makes the certificates,
 * writes the CA file, prepares the TLS context, listens, and starts one thread running Serve.
 * HandleConnection reads one request head and its Content-Length body, then records the request
 * and looks up its route under the mutex. It runs the handler outside the mutex and writes back
 * the bytes it returns. The destructor stops the thread before the socket and context are freed.
 */
#include "tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <stdexcept>

#include "temp_dir.h"
#include "tls_server_certs.h"

namespace zlv::test {
namespace {

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

void UsePem(SSL_CTX* ctx, const TestCertificates& certs) {
  // Length -1 makes OpenSSL read each buffer up to its terminating NUL.
  BIO* certBio = BIO_new_mem_buf(certs.serverCertPem.data(), -1);
  BIO* keyBio = BIO_new_mem_buf(certs.serverKeyPem.data(), -1);
  X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  bool ok = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 &&
            SSL_CTX_use_PrivateKey(ctx, key) == 1;
  // The context keeps its own references after the use calls, so the local copies are freed on
  // every path; OpenSSL's free functions accept null.
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(certBio);
  BIO_free(keyBio);
  if (!ok) throw std::runtime_error("test server: certificate not usable");
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Splits the head into request line and header lines; returns the announced body length.
size_t ParseHead(const std::string& head, ReceivedRequest& request) {
  size_t start = 0;
  size_t bodyLength = 0;
  bool first = true;
  while (start < head.size()) {
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(start, end - start);
    start = end + 2;
    if (first) {
      first = false;
      size_t a = line.find(' ');
      size_t b = line.rfind(' ');
      // With fewer than two spaces the request line is skipped, and method, target and version
      // stay empty.
      if (a == std::string::npos || b == a) continue;
      request.method = line.substr(0, a);
      request.target = line.substr(a + 1, b - a - 1);
      request.version = line.substr(b + 1);
      continue;
    }
    size_t colon = line.find(':');
    if (colon != std::string::npos && EqualsNoCase(line.substr(0, colon), "Content-Length")) {
      // The name is matched in any case, and stoul skips the space after the colon. A later
      // Content-Length replaces an earlier one, and the line is kept among the header lines too.
      bodyLength = std::stoul(line.substr(colon + 1));
    }
    request.headerLines.push_back(std::move(line));
  }
  return bodyLength;
}

// Real servers pick HTTP/2 when a client offers it. This one picks it too but cannot speak
// it, so a client that does not insist on HTTP/1.x shows up at once.
int SelectProtocol(SSL*, const unsigned char** out, unsigned char* outLength,
                   const unsigned char* offered, unsigned int offeredLength, void*) {
  for (const char* wanted : {"h2", "http/1.1"}) {
    // Each offered name is a length byte and its bytes; h2 is chosen before http/1.1 wherever it
    // stands in the offer.
    for (unsigned int i = 0; i < offeredLength; i += 1u + offered[i]) {
      std::string_view name(reinterpret_cast<const char*>(offered + i + 1), offered[i]);
      if (name == wanted) {
        *out = offered + i + 1;
        *outLength = offered[i];
        return SSL_TLSEXT_ERR_OK;
      }
    }
  }
  return SSL_TLSEXT_ERR_NOACK;
}

}  // namespace

std::string HttpResponse(int status, std::string_view body,
                         const std::vector<std::string>& extraHeaderLines) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  for (const std::string& line : extraHeaderLines) out += line + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  out.append(body);
  return out;
}

TlsServer::TlsServer(const std::filesystem::path& dir, const std::string& subjectAltName) {
  // A client that hangs up first must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  TestCertificates certs = MakeTestCertificates(subjectAltName);
  caFile_ = dir / "ca.pem";
  WriteFile(caFile_, certs.caPem);
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (!ctx_) throw std::runtime_error("test server: no TLS context");
  UsePem(ctx_, certs);
  SSL_CTX_set_alpn_select_cb(ctx_, SelectProtocol, nullptr);

  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The zeroed address leaves port 0, so the system picks a free port, which getsockname then
  // reports.
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  // The thread starts last, once listenFd_ and port_ are set, since Serve uses both.
  thread_ = std::thread([this] { Serve(); });
}

TlsServer::~TlsServer() {
  // This is set before the shutdown wakes the blocked accept, so Serve sees it when that accept
  // fails and leaves its loop.
  stopping_ = true;
  ::shutdown(listenFd_, SHUT_RDWR);
  thread_.join();
  ::close(listenFd_);
  SSL_CTX_free(ctx_);
}

void TlsServer::Route(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(handler);
}

std::string TlsServer::root() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<ReceivedRequest> TlsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TlsServer::Serve() {
  while (!stopping_) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections are handled one at a time on this thread, so a second client waits in the listen
    // backlog until the first is closed.
    HandleConnection(fd);
    ::close(fd);
  }
}

void TlsServer::HandleConnection(int fd) {
  timeval timeout{10, 0};  // a client that stops talking must not stall the test run
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd);
  std::string data;
  char buffer[4096];
  auto readMore = [&] {
    int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n > 0) data.append(buffer, static_cast<size_t>(n));
    return n > 0;
  };
  size_t headEnd = std::string::npos;
  if (SSL_accept(ssl) == 1) {
    // Reads until the blank line that ends the head. A failed handshake, or a client that closes
    // or times out first, leaves headEnd at npos, and nothing is recorded or answered.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos && readMore()) {
    }
  }
  if (headEnd != std::string::npos) {
    ReceivedRequest request;
    size_t bodyLength = ParseHead(data.substr(0, headEnd), request);
    // headEnd is where the head's closing CR LF CR LF starts. With it at 100 and Content-Length 5,
    // reading goes on until 109 bytes are in. A client that stops early leaves a shorter body, and
    // bytes past the body are ignored.
    while (data.size() < headEnd + 4 + bodyLength && readMore()) {
    }
    request.body = data.substr(headEnd + 4, bodyLength);
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      auto route = routes_.find(request.target.substr(0, request.target.find('?')));
      if (route != routes_.end()) handler = route->second;
    }
    std::string response = handler ? handler(request) : HttpResponse(404, "<html>none</html>");
    // An empty answer writes nothing, so a test can make the server hang up without answering.
    if (!response.empty()) SSL_write(ssl, response.data(), static_cast<int>(response.size()));
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
}

}  // namespace zlv::test
