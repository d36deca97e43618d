/*
 * Picks the next link's query and the postal codes out of fetched page lines. Each parser checks
 * the trimmed line for its tag start but searches the raw line for its marker. It converts the
 * line with cp932::FromUtf8 before cutting it.
 */
#include "maintenance/postal_site_parser.h"

#include "common/cp932.h"
#include "common/text_utils.h"

namespace zlv {

std::string ParseNextQuery(const std::vector<std::string>& page) {
  for (const std::string& line : page) {
    const std::string trimmed = cp932::Trim(line);
    if (!cp932::BeginsWith(trimmed, "<p ") || line.find("mkr-next") == std::string::npos) continue;
    // Only the first such line counts, whether or not a query comes out of it.
    const std::string text = cp932::FromUtf8(trimmed);
    // E.g. href="list?pref=1&x=2" gives "pref=1&x=2", the text from after "?" up to the next
    // quote.
    const std::size_t question = cp932::Find(text, "?");
    if (question == cp932::npos) return {};
    const std::string rest = text.substr(question + 1);
    const std::size_t quote = cp932::Find(rest, "\"");
    if (quote == cp932::npos) return {};
    return cp932::Trim(rest.substr(0, quote));
  }
  return {};
}

std::vector<std::string> ParsePostalCodes(const std::vector<std::string>& page) {
  static const std::string kMark = Sjis("〒");
  std::vector<std::string> codes;
  for (const std::string& line : page) {
    const std::string trimmed = cp932::Trim(line);
    if (!cp932::BeginsWith(trimmed, "<di") || line.find("class=\"zip\"") == std::string::npos)
      continue;
    const std::string text = cp932::Trim(Unicommon::StripTags(cp932::FromUtf8(trimmed)));
    // "〒060-0000" becomes "0600000". Each matching line adds one entry, so an empty result means
    // no line matched.
    codes.push_back(cp932::ReplaceAll(cp932::ReplaceAll(text, kMark, ""), "-", ""));
  }
  return codes;
}

}  // namespace zlv
