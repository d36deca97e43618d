// Writes the CP932 mappings of the C library's iconv as C++ initialisers, at build time, so
// that no run asks iconv anything: cp932_tables_gen OUTPUT.
// Each code point and each double-byte code is asked on its own, so that what iconv answers
// for one never depends on its neighbours. The build fails when iconv has no CP932.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/cp932.h"

namespace {

// BMP code point -> CP932 code (single bytes as themselves), as "{0xCP, 0xCODE},".
std::string EncodingPairs(iconv_t enc) {
  std::ostringstream pairs;
  pairs << std::hex;
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::uint32_t in = cp;
    char* inp = reinterpret_cast<char*>(&in);
    size_t inLeft = sizeof in;
    unsigned char out[4];
    char* outp = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(enc, nullptr, nullptr, nullptr, nullptr);
    if (iconv(enc, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) continue;
    const size_t n = sizeof out - outLeft;
    if (n != 1 && n != 2) continue;
    const unsigned code = n == 1 ? out[0] : (out[0] << 8 | out[1]);
    pairs << "{0x" << static_cast<std::uint32_t>(cp) << ", 0x" << code << "},\n";
  }
  return pairs.str();
}

// CP932 double-byte code -> code point, for the codes that give exactly one, as
// "{0xCP, 0xCODE},".
std::string DecodingPairs(iconv_t dec) {
  std::ostringstream pairs;
  pairs << std::hex;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!zlv::cp932::IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      unsigned char in[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      char* inp = reinterpret_cast<char*>(in);
      size_t inLeft = sizeof in;
      std::uint32_t out = 0;
      char* outp = reinterpret_cast<char*>(&out);
      size_t outLeft = sizeof out;
      iconv(dec, nullptr, nullptr, nullptr, nullptr);
      if (iconv(dec, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) continue;
      if (outLeft != 0 || out == 0) continue;
      pairs << "{0x" << out << ", 0x" << (lead << 8 | trail) << "},\n";
    }
  }
  return pairs.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cp932_tables_gen OUTPUT\n");
    return 2;
  }
  iconv_t enc = iconv_open("CP932", "UTF-32LE");
  iconv_t dec = iconv_open("UTF-32LE", "CP932");
  if (enc == reinterpret_cast<iconv_t>(-1) || dec == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "cp932_tables_gen: iconv has no CP932 (%s)\n", std::strerror(errno));
    return 1;
  }
  const std::string encoding = EncodingPairs(enc);
  const std::string decoding = DecodingPairs(dec);
  iconv_close(enc);
  iconv_close(dec);

  // Written beside and renamed, so that an interrupted build leaves no half table behind.
  const std::string temp = std::string(argv[1]) + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << "// Made by cp932_tables_gen from the C library's iconv at build time.\n"
         << "constexpr CodePair kIconvEncoding[] = {\n"
         << encoding << "};\n"
         << "constexpr CodePair kIconvDecoding[] = {\n"
         << decoding << "};\n";
    file.close();
    if (!file) {
      std::fprintf(stderr, "cp932_tables_gen: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "cp932_tables_gen: cannot write %s (%s)\n", argv[1], std::strerror(errno));
    return 1;
  }
  return 0;
}
