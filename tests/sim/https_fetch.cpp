/*
 * Runs the test suites' HTTPS requests against a local server in three ways. Fetch and Watch each
 * drive their own libcurl easy handle that trusts only the given CA file and uses no proxy. Fetch
 * collects the whole body, optionally as a POST with extra headers. Watch routes head lines and
 * body chunks through callbacks that keep only a prefix and can cut the transfer short. RawGet
 * bypasses libcurl and runs the TCP socket and an OpenSSL client session itself, so the response
 * bytes come back unparsed, framing included; every call creates and frees its own handles.
 */
#include "https_fetch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace zlv::test {
namespace {

// libcurl write callback: appends each chunk to the std::string given as WRITEDATA, and returns
// the full byte count so libcurl counts the chunk as taken.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Bundles the limits and the result so one WRITEDATA pointer reaches both; it holds references, so
// it lives only inside the Watch call that builds it.
struct WatchState {
  const WatchLimits& limits;
  Watched& result;
};

// Keeps at most keepBytes of the body but counts every byte. Example: keepBytes 10 with two 6-byte
// chunks appends 6 and then 4 (10 - 6) bytes, and bodyBytes ends at 12.
size_t WatchBody(char* data, size_t size, size_t count, void* state) {
  auto& [limits, result] = *static_cast<WatchState*>(state);
  const std::size_t n = size * count;
  if (result.body.size() < limits.keepBytes)
    result.body.append(data, std::min(n, limits.keepBytes - result.body.size()));
  result.bodyBytes += n;
  // Any return other than n makes libcurl abort with a write error, which is how stopAfter closes
  // the connection; the chunk that crosses the limit is still counted in bodyBytes.
  return result.bodyBytes > limits.stopAfter ? 0 : n;
}

// libcurl calls this once per head line, including the status line and the blank line that ends
// the head; after CR and LF are stripped that blank line is empty and is not stored.
size_t WatchHead(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!line.empty()) static_cast<std::vector<std::string>*>(out)->push_back(line);
  return size * count;
}

}  // namespace

Fetched Fetch(const std::string& url, const std::string& caFile, const std::string* postBody,
              const std::vector<std::string>& headers, long lowSpeedSeconds) {
  Fetched result;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  // Keeps libcurl from using signals, which a process running tests on several threads cannot
  // share.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  if (postBody) {
    // Setting POSTFIELDS makes the request a POST; the explicit size lets a body containing NUL
    // bytes through whole.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
  }
  // With a floor of 1 byte per second, the transfer aborts once it moves less than that for
  // lowSpeedSeconds in a row; 0 or less sets no such limit.
  if (lowSpeedSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds);
  }
  // code reports transport failures, and status stays 0 when no response arrived.
  result.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return result;
}

Watched Watch(const std::string& url, const std::string& caFile, const WatchLimits& limits) {
  Watched result;
  // The callbacks run only inside curl_easy_perform, so the references in state are valid for as
  // long as they are used.
  WatchState state{limits, result};
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WatchHead);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headLines);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WatchBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  // With timeoutMs 0 the option is not set, so there is no overall deadline.
  if (limits.timeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.timeoutMs);
  result.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_cleanup(curl);
  return result;
}

std::string RawGet(const std::string& root, const std::string& caFile, const std::string& target,
                   std::size_t readBytes) {
  const std::string host = "127.0.0.1";
  const int port = std::stoi(root.substr(root.rfind(':') + 1));
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()),
                                                        SSL_CTX_free);
  if (!ctx || SSL_CTX_load_verify_locations(ctx.get(), caFile.c_str(), nullptr) != 1)
    throw std::runtime_error("cannot load " + caFile);
  // The server certificate must chain to the CA file; the IP check set on the SSL object further
  // down also requires it to name 127.0.0.1.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  // A failed socket call and a failed connect both throw; the descriptor is closed first when
  // there is one.
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot connect to " + root);
  }
  SSL* ssl = SSL_new(ctx.get());
  SSL_set_fd(ssl, fd);
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
  std::string received;
  // Connection: close makes the server end the connection after its answer, so the read loop can
  // also end when SSL_read returns 0 or less.
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host + ":" +
                              std::to_string(port) + "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
  // Both the handshake and a complete write are required; a partial write counts as no session.
  const bool up =
      SSL_connect(ssl) == 1 && SSL_write(ssl, request.data(), static_cast<int>(request.size())) ==
                                   static_cast<int>(request.size());
  char buf[16384];
  // The last read is appended whole, so received can exceed readBytes by up to one buffer (16384
  // bytes).
  while (up && received.size() < readBytes) {
    const int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) break;
    received.append(buf, static_cast<std::size_t>(n));
  }
  // No close alert: the client just goes, as one that gives up on an answer does.
  SSL_free(ssl);
  close(fd);
  // Thrown only after the SSL object and socket are freed; ctx is released by its unique_ptr.
  if (!up) throw std::runtime_error("no TLS session with " + root);
  return received;
}

}  // namespace zlv::test
