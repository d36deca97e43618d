// The CP932 conversions and the shared text utilities on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp932.h"
#include "common/text_utils.h"
#include "fuzz_support.h"
#include "output/csv_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  zlv::cp932::ToUtf8(zlv::cp932::FromUtf8(bytes));
  zlv::cp932::ToUtf8(bytes);
  Unicommon::StripTags(bytes);
  Unicommon::ToHalfWidth(bytes);
  Unicommon::DecodeUnicodeEscapes(bytes);
  Unicommon::ToFullWidth(bytes);
  Unicommon::UrlEncode(bytes);
  std::vector<std::string> pieces;
  const std::size_t cut = size ? data[0] % 4 : 0;
  Unicommon::SplitText(bytes, bytes.substr(0, cut), pieces);
  for (const std::string& piece : pieces)
    if (piece.empty()) __builtin_trap();
  zlv::cp932::Trim(bytes);
  zlv::cp932::CutBytes(bytes, size / 2);
  zlv::cp932::ReplaceAllNoCase(bytes, bytes.substr(0, cut), "x");
  zlv::DecodeEntities(bytes);
  zlv::CsvFields fields;
  fields[zlv::CsvColumn::kShopId] = bytes;
  // Any bytes, line breaks included, so not a whole record; but never a live formula.
  if (zlv::fuzz::StartsLikeFormula(std::string_view(zlv::CsvRecordLine(fields)).substr(1)))
    __builtin_trap();
  return 0;
}
