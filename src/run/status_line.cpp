/*
 * Builds the CP932 status line: the status text, shortened if long, followed by the shop position.
 */
#include "run/status_line.h"

#include "common/cp932.h"

namespace zlv {

std::string StatusLine(std::string_view statusText, int shopIndex, int shopCount) {
  // Converted to CP932 once, on the first call.
  static const std::string kFetching = Sjis(" 取得中 (");
  constexpr std::size_t kMaxStatusBytes = 54;
  std::string line;
  if (statusText.size() > kMaxStatusBytes) {
    // A 60-byte text keeps at most 54 bytes, plus three for "...".
    line = std::string(cp932::CutBytes(statusText, kMaxStatusBytes)) + "...";
  } else {
    line = std::string(statusText);
  }
  line += kFetching + std::to_string(shopIndex) + "/" + std::to_string(shopCount) + ")";
  return line;
}

}  // namespace zlv
