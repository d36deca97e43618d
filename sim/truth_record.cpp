#include "sim/truth_record.h"

#include <vector>

#include "common/ascii.h"
#include "common/cp932.h"
#include "sim/world.h"

namespace zlv::sim {
namespace {

// Values are worked out in UTF-8, as the model holds its texts, and converted at the end.
using Utf8Columns = std::array<std::string, kColumnCount>;

// Bytes of 32 and less are what the system trims off a value's ends.
std::string Trimmed(std::string_view text) { return std::string(ascii::Trim(text)); }

// The start alone: the text before a closing tag keeps its trailing blanks.
std::string_view TrimStart(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  return text;
}

// One pass from the left: text put in is not searched again, so four spaces squeezed pairwise
// become two.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Empty texts take no place in the joined value.
std::string Joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    if (!out.empty()) out += separator;
    out += text;
  }
  return out;
}

// The listing block gives 店舗名, 店舗状況, 最低注文条件, 店舗評価 and 備考. A block of the model
// (at most three icons and four meta spans) always lies inside the stretch of page the system
// reads for one shop, so nothing of it is cut off.
void CopyListing(const Shop& shop, Utf8Columns& cols) {
  cols[kName] = Trimmed(shop.listingName);
  cols[kStatus] = shop.status;  // the status badge; it is never a remark
  std::vector<std::string> remarks;
  // An icon counts with its alt text up to the first space: 予約注文 受付中 reads 予約注文.
  for (const Icon& icon : shop.icons) {
    remarks.push_back(Trimmed(std::string_view(icon.alt).substr(0, icon.alt.find(' '))));
  }
  for (const std::string& span : shop.spans) {
    const std::string text = Trimmed(span);
    if (Contains(text, "★")) {
      cols[kRating] = text;  // a later rating would replace an earlier one
      continue;
    }
    if (Contains(text, "からお届け")) cols[kMinimumOrder] = text;
    remarks.push_back(text);
  }
  cols[kRemarks] = Trimmed(Joined(remarks, "、"));
}

// 店舗紹介文: ideographic spaces made plain, each pair of spaces squeezed to one, &quot;
// dropped (the model writes its entities in lower case), trimmed.
std::string Introduction(const std::string& intro) {
  std::string text = ReplaceAll(intro, "　", " ");
  text = ReplaceAll(text, "  ", " ");
  text = ReplaceAll(text, "&quot;", "");
  return Trimmed(text);
}

struct ItemRule {
  std::string_view heading;
  Column column;
  std::string_view separator;  // between the item's texts
};
constexpr ItemRule kItemRules[] = {
    {"受付時間", kHours, "、"},
    {"定休日", kHolidays, " "},
    {"最低注文条件", kMinimumOrder, " "},
    {"住所", kAddress, " "},
    {"送料", kDeliveryFee, " "},
    {"ポイント", kPoints, " "},
    {"Zelvino特典", kPerks, " "},
    {"ご利用できるお支払い方法", kPayment, " / "},
    {"配達員", kCourier, " "},
    {"店舗からのコメント", kComment, " "},
    {"Information", kInformation, " "},
};

// Each paragraph or list entry gives one text: of a paragraph broken into lines only the
// last line, since the text before a line break ends in no closing tag and is not read.
std::string ItemText(const DetailItem& item, std::string_view separator) {
  std::vector<std::string> texts;
  for (const std::vector<std::string>& entry : item.entries) {
    if (!entry.empty()) texts.emplace_back(TrimStart(entry.back()));
  }
  return Trimmed(Joined(texts, separator));
}

// The detail page gives the menu link's name, the current genre tab (the 店舗詳細
// breadcrumb is current too, but names no genre), the introduction and the items. An item
// without text leaves its column as the listing left it.
void CopyDetail(const World& world, const Shop& shop, Utf8Columns& cols) {
  if (!shop.name.empty()) cols[kName] = Trimmed(shop.name);
  if (!shop.genreText.empty()) cols[kGenre] = shop.genreText;
  if (!shop.intro.empty()) cols[kIntroduction] = Introduction(shop.intro);
  for (const DetailItem& item : shop.items) {
    for (const ItemRule& rule : kItemRules) {
      if (item.heading != rule.heading) continue;
      std::string value = ItemText(item, rule.separator);
      // An address that starts with its city gets its prefecture put in front.
      if (rule.column == kAddress && !value.empty() && !shop.address.prefectureWritten) {
        value = world.data().AreaName(world.data().cities()[shop.city].areaKey) + value;
      }
      if (!value.empty()) cols[rule.column] = value;
    }
  }
}

// The postal-code service is asked with the address up to its first number, written in
// whatever width, or as a chome of one kanji numeral (一丁目 to 九丁目, which the system turns
// into digits first). That is the prefecture, city and town, which the service knows, when the
// street begins with such a number. A chome of 十 and more starts with a kanji the system does
// not take for a number, so the question holds a town the service does not know; a street
// without any number is not asked about at all.
bool AskedAboutItsTown(StreetNotation street) {
  return street != StreetNotation::kChomeTens && street != StreetNotation::kNoNumber;
}

// 〒 and the code as the service writes it, NNN-NNNN. For some towns the service spreads its
// answer over several lines, and the system reads the first line alone.
std::string PostalCode(const World& world, const Shop& shop) {
  if (!AskedAboutItsTown(shop.address.street) || shop.address.shortForm) return "";
  if (world.LookupAnswerIsMultiline(shop.address.row)) return "";
  const std::string& code = world.data().posts()[shop.address.row].postNum;
  return "〒" + code.substr(0, 3) + "-" + code.substr(3);
}

// The listing's genre label follows the page's genre after 、, unless the genre already
// holds it.
void AddGenreLabel(std::string& genre, std::string_view label) {
  if (genre.empty()) {
    genre = label;
  } else if (!Contains(genre, label)) {
    genre += "、" + std::string(label);
  }
}

Columns ToCp932(const Utf8Columns& cols) {
  Columns out;
  for (std::size_t c = 0; c < cols.size(); ++c) out[c] = cp932::FromUtf8(cols[c]);
  return out;
}

}  // namespace

ShopRecord RecordOf(const World& world, const Shop& shop, std::string_view genreLabel,
                    const TruthOptions& options) {
  Utf8Columns listing{};
  listing[kShopId] = shop.id;
  listing[kDetailUrl] = options.portalRoot + "/shopDetail/" + shop.id;
  CopyListing(shop, listing);

  Utf8Columns full = listing;
  CopyDetail(world, shop, full);
  if (options.postalLookup && !full[kAddress].empty()) full[kPostalCode] = PostalCode(world, shop);
  AddGenreLabel(full[kGenre], genreLabel);
  AddGenreLabel(listing[kGenre], genreLabel);
  return {shop.id, ToCp932(full), ToCp932(listing), full, listing};
}

}  // namespace zlv::sim
