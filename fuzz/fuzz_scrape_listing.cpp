// The shop listing page as the run reads it: the count, then every counted shop's ID and the
// columns of its block, and the record those columns make.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "portal/listing_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zlv::PagePieces pieces(zlv::fuzz::ResponseLines(data, size));
  const int shopCount = zlv::ParseShopCount(pieces);
  if (shopCount < 1) return 0;
  int shopIndex = 0;
  zlv::WalkListingShops(pieces, shopCount, shopIndex, nullptr,
                        [&](const std::string& shopId, std::size_t k) {
                          if (shopId.empty() || !zlv::IsArticleStart(pieces.Trimmed(k)))
                            __builtin_trap();
                          zlv::CsvFields fields = zlv::ReadShopBlock(pieces, k);
                          fields[zlv::CsvColumn::kShopId] = shopId;
                          zlv::fuzz::CheckRecord(fields);
                        });
  if (shopIndex > shopCount) __builtin_trap();
  return 0;
}
