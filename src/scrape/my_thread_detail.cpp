// The detail page of one new shop, its postal code, and its record.
#include <cerrno>

#include "common/cp932.h"
#include "common/endpoints.h"
#include "common/text_utils.h"
#include "scrape/detail_page.h"
#include "scrape/my_thread.h"
#include "scrape/postal_lookup.h"
#include "scrape/run_failure.h"

namespace zlv {

// fields arrives by value, so the parser fills this call's own copy. When nothing came back,
// parsing is skipped, but the record is still written with its ID, URL and genre.
void TMyThread::ScrapeShopDetail(const std::string& shopId, const std::string& genreLabel,
                                 CsvFields fields) {
  const std::string url = endpoints::DetailUrl(config.network.portalRoot, shopId);
  const std::vector<std::string> lines = GetAndRead(url, kDetailPauseMs);
  if (!lines.empty()) {
    ParseDetailPage(
        PagePieces(lines), fields,
        [this](const std::string& address) { return LookupAreaName(address); }, &terminated);
  }
  // The postal code is looked up only for a non-empty address and while no termination request is
  // pending, so a run that is stopping sends no more lookups.
  const std::string& address = fields[CsvColumn::kAddress];
  if (!address.empty() && !Terminated()) fields[CsvColumn::kPostalCode] = FindShopPostalCode(address);
  // The ID and URL are set after parsing, so they replace whatever the page put in these columns.
  fields[CsvColumn::kShopId] = shopId;
  fields[CsvColumn::kDetailUrl] = url;
  AppendGenreLabel(fields[CsvColumn::kGenre], genreLabel);
  WriteRecord(fields);
}

std::string TMyThread::LookupAreaName(const std::string& address) {
  return host.LookupAreaName(address);
}

std::string TMyThread::FindShopPostalCode(const std::string& address) {
  // Without the service configured the column stays empty and nothing is sent.
  if (config.network.postalLookupRoot.empty()) return {};
  // When the address gives no query text, no request is sent and the column stays empty.
  const std::optional<std::string> query = PostalQueryText(address);
  if (!query) return {};
  const std::string url = endpoints::PostalLookupUrl(config.network.postalLookupRoot,
                                                     Unicommon::UrlEncode(cp932::ToUtf8(*query)));
  const std::vector<std::string> lines = GetAndRead(url, kPostalPauseMs);
  if (lines.empty()) return {};
  return PostalCodeFromAnswer(lines.front());
}

void TMyThread::WriteRecord(const CsvFields& fields) {
  if (!outFile.WriteCsvRecord(fields)) {
    throw RunFailure(FileProblem("Could not write to the output file", config.outFile, errno) +
                     " (the run stopped; " + std::to_string(rowsWritten) +
                     " records were written before)");
  }
  // The count rises only after a successful write, so the failure message counts only the records
  // before the failing one.
  ++rowsWritten;
}

}  // namespace zlv
