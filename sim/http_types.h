// A request exactly as it arrived (header lines in their order) and the answer to give.
#pragma once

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
};

// How the answer travels: whole, or one of the network faults.
enum class Delivery {
  kNormal,
  kDrop,   // connection closed without any answer
  kCut,    // headers and half the body, then the connection is closed
  kSlow,   // the whole answer, after a delay and in small, spaced pieces
  kStall,  // headers and the start of the body, then silence until the client gives up
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/html; charset=UTF-8";
  std::string body;
  Delivery delivery = Delivery::kNormal;
  // When set, exactly these bytes go out in place of the status line, head and body, and
  // delivery does not apply: for answers that no well-formed response gives (a head that
  // promises more body than follows, a redirect), which the HTTP client tests need.
  std::optional<std::string> raw;
};

}  // namespace zlv::sim
