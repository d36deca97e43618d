/*
 * Applies the system's reading rules to page text. PagePieces trims each line, converts it to
 * CP932, joins the lines without separators and splits at every '>', so a piece is the text before
 * a tag plus that tag up to its '>'. ReadListingPage scans the pieces once for the count
 * paragraph, then again for article openings, and hands each article to ReadShopBlock, which fills
 * columns from the pieces after it. ReadDetailPage walks every piece, choosing a column from the
 * tag the piece starts with and the text of the next piece; item headings go through ItemColumn
 * and ItemValue.
 */
#include "sim/reference_reader.h"

#include "common/cp932.h"

namespace zlv::sim {
namespace {

using cp932::BeginsWith;
using cp932::Contains;
using cp932::Find;
using cp932::Trim;

// When the marker is absent, the whole text is returned.
std::string Before(std::string_view text, std::string_view marker) {
  std::size_t pos = Find(text, marker);
  return std::string(pos == cp932::npos ? text : text.substr(0, pos));
}

// Reads at most the 49 pieces after article k, stopping at the next article opening or an article
// closing. The loop bound leaves the page's last piece unread.
void ReadShopBlock(const std::vector<std::string>& pieces, std::size_t k, Columns& cols) {
  static const std::array<std::string, 4> kStatus = {Sjis("受付中"), Sjis("開店時間前"),
                                                     Sjis("営業時間外"), Sjis("受付休止中")};
  static const std::string star = Sjis("★");
  static const std::string delivery = Sjis("からお届け");
  static const std::string comma = Sjis("、");
  std::string remarks;
  auto addRemark = [&](const std::string& text) {
    if (!remarks.empty()) remarks += comma;
    remarks += text;
  };
  for (std::size_t j = 1; j < 50 && k + j + 1 < pieces.size(); ++j) {
    std::string q = Trim(pieces[k + j]);
    if (BeginsWith(q, "<ar") || (q.size() >= 4 && q.compare(1, 3, "/ar") == 0)) break;
    bool status = false;
    for (const std::string& word : kStatus) {
      // A status word followed by '<' is the piece's whole text before a tag. The first of the
      // four words that matches fills column 2, and the piece is used for nothing else.
      if (Contains(q, word + "<")) {
        cols[2] = word;
        status = true;
        break;
      }
    }
    if (status) continue;
    if (BeginsWith(q, "<p ")) {
      // The shop name is the text of the piece after the paragraph tag marked _shopname_.
      if (Contains(q, "_shopname_") && k + j + 1 < pieces.size()) {
        std::string next = Trim(pieces[k + j + 1]);
        if (Contains(next, "</")) cols[1] = Trim(Before(next, "</"));
      }
    } else if (Contains(q, "/icon-")) {
      // The alt text of an icon runs from "alt=" to the first space, with "alt=" and the quotes
      // removed. For example, `<img src="/icon-a.svg" alt="X" width` gives `alt="X"`, then `"X"`,
      // then X.
      std::size_t at = Find(q, "alt=");
      if (at == cp932::npos) continue;
      std::string rest = q.substr(at);
      if (!Contains(rest, " ")) continue;
      rest = Before(rest, " ");
      rest = cp932::ReplaceAllNoCase(rest, "alt=", "");
      rest = Trim(cp932::ReplaceAll(rest, "\"", ""));
      if (!rest.empty()) addRemark(rest);
    } else if (Contains(q, "</span")) {
      std::string text = Trim(Before(q, "<"));
      if (text.empty()) continue;
      // Text with the star goes to column 17 only and is not a remark. Other span texts become
      // remarks, and one holding the delivery phrase also fills column 7.
      if (Contains(text, star)) {
        cols[17] = text;
      } else {
        if (Contains(text, delivery)) cols[7] = text;
        addRemark(text);
      }
    }
  }
  cols[18] = Trim(remarks);
}

// Takes the ID between "shoplist-" and the next '-'. For example, `<article id="shoplist-123-a"`
// gives `shoplist-123-a`, then `123-a`, then 123. The result is "" when any step finds nothing,
// which makes ReadListingPage skip the article.
std::string ShopIdOf(const std::string& piece) {
  std::size_t at = Find(piece, "shoplist-");
  if (at == cp932::npos) return "";
  std::string rest = piece.substr(at);
  if (!Contains(rest, "\"")) return "";
  rest = cp932::ReplaceAllNoCase(Before(rest, "\""), "shoplist-", "");
  if (!Contains(rest, "-")) return "";
  return Trim(Before(rest, "-"));
}

// Maps a heading to its column by a case-insensitive match against the CP932 form of each label.
// An unknown heading gives -1.
int ItemColumn(std::string_view heading) {
  static const std::array<std::pair<const char*, int>, 11> kItems = {{
      {"受付時間", 5},
      {"定休日", 6},
      {"最低注文条件", 7},
      {"住所", 9},
      {"送料", 10},
      {"ポイント", 11},
      {"Zelvino特典", 12},
      {"ご利用できるお支払い方法", 13},
      {"配達員", 14},
      {"店舗からのコメント", 15},
      {"Information", 16},
  }};
  for (const auto& [text, column] : kItems) {
    if (cp932::EqualsNoCase(heading, Sjis(text))) return column;
  }
  return -1;
}

// Starts two pieces after heading i, because piece i+1 holds the heading text itself. It takes the
// text before the closing tag of each piece, skipping pieces that open with a tag or have no
// closing tag. It stops at "</se" or "</d", or after 198 pieces. Parts are joined by a comma
// string for column 5, " / " for column 13 and a space otherwise.
std::string ItemValue(const std::vector<std::string>& pieces, std::size_t i, int column) {
  const std::string sep = column == 5 ? Sjis("、") : column == 13 ? std::string(" / ") : " ";
  std::string value;
  for (std::size_t j = 2; j < 200 && i + j + 1 < pieces.size(); ++j) {
    std::string q = Trim(pieces[i + j]);
    if (BeginsWith(q, "</se") || BeginsWith(q, "</d")) break;
    if (BeginsWith(q, "<") || !Contains(q, "</")) continue;
    std::string text = Before(q, "</");
    if (text.empty()) continue;
    if (!value.empty()) value += sep;
    value += text;
  }
  return value;
}

}  // namespace

std::vector<std::string> PagePieces(std::string_view page) {
  std::string text;
  std::size_t start = 0;
  // The <= makes the final line, even an empty one, go through once. Trimmed lines are joined with
  // nothing between them, so "<p>\n  A\n</p>" becomes "<p>A</p>".
  while (start <= page.size()) {
    std::size_t end = page.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = page.size();
    text += cp932::FromUtf8(Trim(page.substr(start, end - start)));
    // CR LF counts as one break; a lone CR or LF also ends a line.
    if (end < page.size() && page[end] == '\r' && end + 1 < page.size() && page[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  std::vector<std::string> pieces;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t gt = Find(text, ">", p);
    if (gt == cp932::npos) gt = text.size();
    // Empty pieces, such as those from ">>", are dropped.
    if (gt > p) pieces.push_back(text.substr(p, gt - p));
    p = gt + 1;
  }
  return pieces;
}

ListingRead ReadListingPage(std::string_view utf8Page) {
  ListingRead read;
  std::vector<std::string> pieces = PagePieces(utf8Page);
  // Only the first "<p " piece marked justify-end whose next piece holds a tag is used, even if
  // its number cannot be read.
  for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
    std::string p = Trim(pieces[k]);
    if (!BeginsWith(p, "<p ") || !Contains(pieces[k], "justify-end")) continue;
    std::string next = Trim(pieces[k + 1]);
    if (!Contains(next, "<")) continue;
    // Thousands separators are removed, so "1,234" gives 1234. Anything that is not all digits, or
    // is longer than nine digits, gives 0, which keeps stoi within int range.
    std::string number = Trim(cp932::ReplaceAll(Before(next, "<"), ",", ""));
    bool digits = !number.empty() && number.size() < 10 &&
                  number.find_first_not_of("0123456789") == std::string::npos;
    read.count = digits ? std::stoi(number) : 0;
    break;
  }
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    std::string p = Trim(pieces[k]);
    if (!BeginsWith(p, "<ar")) continue;
    ListedShop shop;
    shop.id = ShopIdOf(p);
    if (shop.id.empty()) continue;
    ReadShopBlock(pieces, k, shop.columns);
    read.shops.push_back(std::move(shop));
  }
  return read;
}

DetailRead ReadDetailPage(
    std::string_view utf8Page,
    const std::function<std::string(const std::string&)>& completePrefecture) {
  DetailRead read;
  auto& cols = read.columns;
  std::vector<std::string> pieces = PagePieces(utf8Page);
  static const std::string ideographicSpace = Sjis("　");
  static const std::string detailText = Sjis("店舗詳細");
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string p = Trim(pieces[i]);
    bool hasNext = i + 1 < pieces.size();
    std::string next = hasNext ? Trim(pieces[i + 1]) : std::string();
    if (BeginsWith(p, "<a ")) {
      // The menu link's text is the shop name.
      if (Contains(pieces[i], "href=\"/shop/menu/") && hasNext) {
        if (Contains(next, "</a")) cols[1] = Trim(Before(next, "</a"));
      } else if (Contains(pieces[i], "aria-current=\"page\"") && hasNext) {
        // The current breadcrumb item becomes column 4 unless it is the detail-page label itself.
        if (!Contains(next, detailText) && Contains(next, "</")) cols[4] = Before(next, "</");
      }
    } else if (BeginsWith(p, "<p ")) {
      if (Contains(pieces[i], "text-secondary") && hasNext && Contains(next, "</")) {
        std::string intro = Before(next, "</");
        // The ideographic space becomes a space, double spaces become single ones, and &quot; is
        // removed.
        intro = cp932::ReplaceAllNoCase(intro, ideographicSpace, " ");
        intro = cp932::ReplaceAllNoCase(intro, "  ", " ");
        intro = cp932::ReplaceAllNoCase(intro, "&quot;", "");
        cols[3] = Trim(intro);
      }
    } else if (BeginsWith(p, "<h2") && hasNext) {
      if (!Contains(next, "</h2")) continue;
      int column = ItemColumn(Before(next, "</h2"));
      if (column < 0) continue;
      std::string value = ItemValue(pieces, i, column);
      // For the address, the callback's prefecture is put in front; an empty answer leaves the
      // value as read.
      if (column == 9) {
        std::string prefecture = completePrefecture(Trim(value));
        if (!prefecture.empty()) value = prefecture + Trim(value);
      }
      // An empty value leaves the column unset, and a later heading for the same column overwrites
      // an earlier one.
      if (!Trim(value).empty()) cols[static_cast<std::size_t>(column)] = Trim(value);
    }
  }
  return read;
}

}  // namespace zlv::sim
