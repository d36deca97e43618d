// A SHA-256 digest as lower-case hex: how a run recognises the last record it wrote.
#pragma once

#include <string>
#include <string_view>

namespace zlv {

std::string Sha256Hex(std::string_view bytes);

}  // namespace zlv
