#include <cstdio>

#include "sim/pages.h"

namespace zlv::sim {
namespace {

// JSON string contents with every non-ASCII character as \u escapes, as the portal writes.
std::string Escaped(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    int len = 1;
    // One UTF-8 sequence is decoded from its lead byte: four-, three- and two-byte leads keep
    // their low 3, 4 or 5 bits. Any byte below 0xC0 stands alone as its own value.
    if (c >= 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      len = 2;
    }
    // Each continuation byte adds six bits. The size bound stops at the end of the text, so a
    // sequence cut short keeps only the bits it read.
    for (int k = 1; k < len && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    char buf[16];
    // Printable ASCII other than quote and backslash is copied as it is. Control bytes and
    // everything else below 0x10000 become a single escape.
    if (cp < 0x80 && cp != '"' && cp != '\\' && cp >= 0x20) {
      out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      out += buf;
    } else {
      // Above the basic plane the value is split into a surrogate pair: U+1F600 leaves 0xF600,
      // giving 0xD83D and 0xDE00.
      cp -= 0x10000;
      std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + (cp >> 10)),
                    static_cast<unsigned>(0xDC00 + (cp & 0x3FF)));
      out += buf;
    }
  }
  return out;
}

std::string ZipOf(std::string_view body) {
  // The value runs from the first zip= to the next ampersand or the end, undecoded. A body without
  // zip= gives an empty zip.
  std::size_t at = body.find("zip=");
  if (at == std::string_view::npos) return "";
  std::string_view value = body.substr(at + 4);
  return std::string(value.substr(0, value.find('&')));
}

}  // namespace

std::string AddressAnswerJson(const World& world, std::string_view formBody) {
  std::string zip = ZipOf(formBody);
  std::optional<AddressAnswer> answer = world.Answer(zip);
  if (!answer || answer->failure) {
    return "{\"result\":1,\"dataType\":\"failure\",\"message\":\"" +
           Escaped("該当する住所が見つかりませんでした") + "\"}\n";
  }
  std::string json = "{\"result\":0,\"dataType\":\"zip\",\"address\":{\"regionName\":\"" +
                     Escaped(answer->region) + "\",\"zipCode\":\"" + zip + "\"},\"areas\":[";
  for (std::size_t i = 0; i < answer->areas.size(); ++i) {
    const DeliveryArea& area = answer->areas[i];
    // The first entry opens the array, so its code piece carries two colons.
    json += std::string(i == 0 ? "{\"code\":\"" : ",{\"areaCode\":\"") + area.areaCode +
            "\",\"position\":" + std::to_string(i + 1) + ",\"subAreaName\":\"" +
            Escaped(area.subArea) + "\",\"shopCount\":" + std::to_string(12 + 7 * i) + "}";
  }
  json += "],\"message\":\"\"}\n";
  return json;
}

}  // namespace zlv::sim
