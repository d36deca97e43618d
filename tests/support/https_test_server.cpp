/*
 * Puts a test's own route table in front of the simulator's TLS server. The server calls Answer
 * for each request it reads. Answer records the request and picks a route by the target without
 * its query, holding the one mutex that Route, RouteEndless and requests() share. Routes wrap a
 * test's raw bytes in sim::HttpResponse, either as one answer or as a head and a repeating tail.
 */
#include "https_test_server.h"

#include <openssl/ssl.h>

#include <csignal>

#include "sim/certificates.h"

namespace zlv::test {
namespace {

// Real servers pick HTTP/2 when a client offers it. This one picks it too but cannot speak
// it, so a client that does not insist on HTTP/1.x shows up at once.
int SelectProtocol(SSL*, const unsigned char** out, unsigned char* outLength,
                   const unsigned char* offered, unsigned int offeredLength, void*) {
  // ALPN names come as a length byte followed by the name, and h2 wins wherever it stands. For the
  // offer [8]http/1.1[2]h2, the h2 pass skips i = 0, matches at i = 9 and returns the 2 bytes from
  // offset 10.
  for (const char* wanted : {"h2", "http/1.1"}) {
    for (unsigned int i = 0; i < offeredLength; i += 1u + offered[i]) {
      std::string_view name(reinterpret_cast<const char*>(offered + i + 1), offered[i]);
      if (name == wanted) {
        *out = offered + i + 1;
        *outLength = offered[i];
        return SSL_TLSEXT_ERR_OK;
      }
    }
  }
  // Neither name offered: the handshake goes on without a chosen protocol.
  return SSL_TLSEXT_ERR_NOACK;
}

SSL_CTX* MakeContext(const std::filesystem::path& dir, const char* subjectAltName) {
  // A client that hangs up first must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  sim::EnsureCertificates(dir, subjectAltName);
  SSL_CTX* ctx = sim::MakeServerContext(dir);
  SSL_CTX_set_alpn_select_cb(ctx, SelectProtocol, nullptr);
  return ctx;
}

}  // namespace

std::string RawResponse(int status, std::string_view body,
                        const std::vector<std::string>& extraHeaderLines) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + sim::ReasonPhrase(status) + "\r\n";
  for (const std::string& line : extraHeaderLines) out += line + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  out.append(body);
  return out;
}

// certificates_ is declared before server_, so its folder exists by the time MakeContext uses it.
HttpsTestServer::HttpsTestServer(const char* subjectAltName, Connections connections)
    : server_(MakeContext(certificates_.path(), subjectAltName),
              [this](const sim::HttpRequest& request) { return Answer(request); }) {
  if (connections == Connections::kKeptOpen) server_.KeepConnectionsOpen();
  port_ = server_.Start(0);
}

void HttpsTestServer::Route(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // A later route for the same path replaces the earlier one.
  routes_[path] = [handler = std::move(handler)](const sim::HttpRequest& request) {
    sim::HttpResponse response;
    response.raw = handler(request);
    return response;
  };
}

void HttpsTestServer::RouteEndless(const std::string& path, std::string head, std::string tail,
                                   std::chrono::milliseconds pause) {
  sim::HttpResponse response;
  response.raw = std::move(head);
  response.rawRepeat = std::move(tail);
  response.rawRepeatPause = pause;
  std::lock_guard lock(mutex_);
  routes_[path] = [response](const sim::HttpRequest&) { return response; };
}

std::string HttpsTestServer::root() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<sim::HttpRequest> HttpsTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

sim::HttpResponse HttpsTestServer::Answer(const sim::HttpRequest& request) {
  std::function<sim::HttpResponse(const sim::HttpRequest&)> handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // "/find?q=1" looks up "/find"; a target without '?' is used whole.
    auto route = routes_.find(request.target.substr(0, request.target.find('?')));
    if (route != routes_.end()) handler = route->second;
  }
  // The handler runs after the lock is released, so a slow or endless one does not hold up Route
  // or requests(), and it may call requests() itself.
  if (handler) return handler(request);
  sim::HttpResponse response;
  response.raw = RawResponse(404, "<html>none</html>");
  return response;
}

}  // namespace zlv::test
