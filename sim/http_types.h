// A request exactly as it arrived (header lines in their order) and the answer to give.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zlv::sim {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query, undecoded
  std::string version;
  std::vector<std::string> headerLines;  // "Name: value", in arrival order
  std::string body;
  int localPort = 0;            // the server's port the request came in on
  long connection = 0;          // the connection it came on, numbered from 1 as they came
  bool resumedSession = false;  // that connection took up the TLS session of an earlier one
  std::chrono::steady_clock::time_point connectedAt;  // its connection was accepted
  std::chrono::steady_clock::time_point arrivedAt;    // it had been read whole
};

// How the answer travels: whole, or one of the network faults.
enum class Delivery {
  kNormal,
  kDrop,      // connection closed without any answer
  kCut,       // headers and half the body, then the connection is closed
  kSlow,      // the whole answer, after a delay and in small, spaced pieces
  kStall,     // headers and the start of the body, then silence until the client gives up
  kHuge,      // the body, then filler up to paddedLength, all announced by Content-Length
  kEndless,   // no Content-Length: the body, then filler until the client closes
  kTrailers,  // chunked: the body, the last chunk, then trailer lines until the client closes
  kDrip,      // the head at once, then the body one byte at a time, far apart
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/html; charset=UTF-8";
  std::string body;
  std::vector<std::string> headerLines;  // "Name: value", put after Content-Type
  Delivery delivery = Delivery::kNormal;
  std::uint64_t paddedLength = 0;  // kHuge: the length of body and filler together
  // When set, exactly these bytes go out in place of the status line, head and body, and
  // delivery does not apply: for answers that no well-formed response gives (a head that
  // promises more body than follows, a redirect), which the HTTP client tests and the offsite
  // fault need.
  std::optional<std::string> raw;
  // With raw: these bytes after it, again and again and rawRepeatPause apart, until the client
  // goes, for a head or a trailer that never ends.
  std::string rawRepeat;
  std::chrono::milliseconds rawRepeatPause{0};
  // When set, told once the answer has gone out: the moment its last byte was handed over (for a
  // whole answer taken just before that byte, so that no client can have the whole answer
  // earlier), or the moment the delivery ended for an answer that never ends whole.
  std::function<void(std::chrono::steady_clock::time_point lastByte)> delivered;
};

}  // namespace zlv::sim
