/*
 * Reads a listing page's pieces. ParseShopCount takes the number text after a justify-end
 * paragraph, and HasShopArticle and ShopIdOf find articles carrying a shoplist ID. ReadShopBlock
 * walks the pieces after an article's start up to the next article or the article's close, sorting
 * their texts into status, name, rating, minimum order and remarks. Every loop can be stopped by
 * the cancel flag.
 */
#include "portal/listing_page.h"

#include <charconv>

#include "common/cp932.h"

namespace zlv {
namespace {

// Decimal text with an optional sign, as a 32-bit integer; 0 for anything else.
int ToIntOrZero(std::string_view text) {
  // from_chars rejects a leading plus, so it is dropped first. "-5" gives -5, while "12a", an
  // out-of-range value or empty text gives 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

void AppendRemark(std::string& remarks, std::string_view text) {
  if (!remarks.empty()) remarks += ColumnSeparator(CsvColumn::kRemarks);
  remarks += text;
}

// The shop's status word when the piece holds one, tested in the portal's order.
const std::string* StatusWord(std::string_view piece) {
  static const std::string kWords[] = {Sjis("受付中"), Sjis("開店時間前"), Sjis("営業時間外"),
                                       Sjis("受付休止中")};
  for (const std::string& word : kWords) {
    // The word must end right before a tag, and the first word in list order wins.
    if (cp932::Contains(piece, word + "<")) return &word;
  }
  return nullptr;
}

// The alt text of an icon image piece; empty when no space follows the alt value.
std::string IconAlt(std::string_view piece) {
  const std::size_t alt = cp932::Find(piece, "alt=");
  if (alt == cp932::npos) return {};
  std::string_view text = piece.substr(alt);
  const std::size_t space = cp932::Find(text, " ");
  // The alt value ends at the first space. For example, alt="Card" src=x gives alt="Card", then
  // "Card", then Card. A piece with no space after the alt gives empty.
  if (space == cp932::npos) return {};
  std::string value = cp932::ReplaceAllNoCase(Before(text, space), "alt=", "");
  return cp932::Trim(cp932::ReplaceAllNoCase(value, "\"", ""));
}

}  // namespace

int ParseShopCount(const PagePieces& pieces, const CancelFlag* cancel, bool* stated) {
  // stated stays false unless a count text is found.
  if (stated) *stated = false;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (pieces.Trimmed(k).substr(0, 3) == "<p " && cp932::Contains(pieces[k], "justify-end") &&
        k + 1 < pieces.size()) {
      const std::string_view next = pieces.Trimmed(k + 1);
      const std::size_t tag = cp932::Find(next, "<");
      // The first justify-end paragraph whose next piece holds a tag decides. For example, 1,234<
      // gives 1234.
      if (tag != cp932::npos) {
        const std::string digits = cp932::Trim(cp932::ReplaceAll(Before(next, tag), ",", ""));
        // stated is true even when the text is not a number and 0 is returned.
        if (stated) *stated = true;
        return ToIntOrZero(digits);
      }
    }
    if (IsCancelled(cancel)) break;
  }
  return 0;
}

bool HasShopArticle(const PagePieces& pieces) {
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::string_view piece = pieces.Trimmed(k);
    if (IsArticleStart(piece) && !ShopIdOf(piece).empty()) return true;
  }
  return false;
}

std::string ShopIdOf(std::string_view articlePiece) {
  const std::size_t start = cp932::Find(articlePiece, "shoplist-");
  if (start == cp932::npos) return {};
  std::string_view text = articlePiece.substr(start);
  const std::size_t quote = cp932::Find(text, "\"");
  if (quote == cp932::npos) return {};
  const std::string value = cp932::ReplaceAllNoCase(Before(text, quote), "shoplist-", "");
  const std::size_t dash = cp932::Find(value, "-");
  // Both a closing quote and a dash after the ID are needed, else the result is empty.
  if (dash == cp932::npos) return {};
  return cp932::Trim(Before(value, dash));
}

CsvFields ReadShopBlock(const PagePieces& pieces, std::size_t k, const CancelFlag* cancel) {
  static const std::string kStar = Sjis("★");
  static const std::string kDeliveryFrom = Sjis("からお届け");
  CsvFields fields;
  std::string remarks;
  // Looks at most 49 pieces ahead, and stops before the last piece so the name's next piece, k + j
  // + 1, exists.
  for (std::size_t j = 1; j < 50 && !IsCancelled(cancel) && k + j + 1 < pieces.size(); ++j) {
    const std::string_view q = pieces.Trimmed(k + j);
    // A new article or a closing "</ar" ends the block.
    if (IsArticleStart(q) || Slice(q, 1, 3) == "/ar") break;
    if (const std::string* word = StatusWord(q)) {
      fields[CsvColumn::kStatus] = *word;
    } else if (q.substr(0, 3) == "<p ") {
      if (cp932::Contains(q, "_shopname_")) {
        const std::string_view next = pieces.Trimmed(k + j + 1);
        const std::size_t end = cp932::Find(next, "</");
        // The shop name is the text of the piece after the _shopname_ paragraph, up to its "</".
        if (end != cp932::npos) fields[CsvColumn::kShopName] = cp932::Trim(Before(next, end));
      }
    } else if (cp932::Contains(q, "/icon-")) {
      const std::string alt = IconAlt(q);
      if (!alt.empty()) AppendRemark(remarks, alt);
    } else if (cp932::Contains(q, "</span")) {
      // The span's text is what comes before its first tag.
      const std::string text = cp932::Trim(Before(q, cp932::Find(q, "<")));
      if (text.empty()) continue;
      if (cp932::Contains(text, kStar)) {
        fields[CsvColumn::kRating] = text;
      } else {
        // A delivery-from text sets the minimum order and is also kept in the remarks, as is every
        // non-star span text.
        if (cp932::Contains(text, kDeliveryFrom)) fields[CsvColumn::kMinimumOrder] = text;
        AppendRemark(remarks, text);
      }
    }
  }
  // Remarks are set even when empty.
  fields[CsvColumn::kRemarks] = cp932::Trim(remarks);
  return fields;
}

}  // namespace zlv
