// The shop detail page as the run reads it: every item, the address completed with a
// prefecture when it starts with a city, the postal query built from it, the genre label, and
// the record it all makes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/cp932.h"
#include "common/endpoints.h"
#include "common/text_utils.h"
#include "fuzz_support.h"
#include "portal/address_completion.h"
#include "portal/detail_page.h"
#include "portal/postal_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kPrefecture = zlv::Sjis("東京都");
  static const std::string kLabel = zlv::Sjis("全ジャンル");
  const zlv::PagePieces pieces(zlv::fuzz::ResponseLines(data, size));
  zlv::CsvFields fields;
  zlv::ParseDetailPage(pieces, fields, [](const std::string& address) {
    return zlv::CityPartOf(address).empty() ? std::string() : kPrefecture;
  });
  if (const auto query = zlv::PostalQueryText(fields[zlv::CsvColumn::kAddress])) {
    zlv::endpoints::PostalLookupUrl("https://127.0.0.1:1",
                                    Unicommon::UrlEncode(zlv::cp932::ToUtf8(*query)));
  }
  zlv::AppendGenreLabel(fields[zlv::CsvColumn::kGenre], kLabel);
  zlv::fuzz::CheckRecord(fields);
  return 0;
}
