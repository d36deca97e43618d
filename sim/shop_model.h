// One shop of the simulated portal, with everything its listing block and detail page show.
// Texts are UTF-8 as the pages carry them (entities included).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zlv::sim {

struct Icon {
  std::string file;  // image file name, "icon-….svg"
  std::string alt;   // alt attribute value as written
};

// A detail item: its heading and the texts of its body, as paragraphs or as list entries.
struct DetailItem {
  std::string heading;
  std::string listClass;  // the body is a list of this class; empty: paragraphs
  bool spanned = false;   // each list entry holds its text in a span
  // Paragraphs or list entries in page order; an entry of several lines has a line break
  // between each two of them.
  std::vector<std::vector<std::string>> entries;
};

// How the street part after the town is written.
enum class StreetNotation {
  kChomeDigits,     // 3丁目12-5
  kChomeKanji,      // 三丁目12-5
  kBlockOnly,       // 12-5
  kChomeFullWidth,  // ３丁目１２－５
  kChomeTens,       // 十三丁目12番地
  kNoNumber,        // 字大沢
};

struct ShopAddress {
  std::size_t row = 0;            // post row of the town the shop stands in
  bool prefectureWritten = true;  // false: the address starts with its city
  StreetNotation street = StreetNotation::kChomeDigits;
  // Written in a few bytes with a character CP932 cannot hold (a label such as 北区♡12): too
  // short for a city part or a postal question, whatever the character is taken for.
  bool shortForm = false;
};

struct Shop {
  std::string id;
  std::size_t city = 0;
  int k = 0;
  std::vector<int> genres;  // genre indexes; the first is the shop's own genre

  // Listing block
  std::string listingName;
  std::string status;  // status badge word, empty for none
  std::vector<Icon> icons;
  std::vector<std::string> spans;  // meta spans in page order (rating, reviews, time, order)

  // Detail page
  std::string name;               // menu link text, empty for no menu link
  std::string genreText;          // current-page genre tab text, empty for no tab
  bool detailCrumb = false;       // a current-page breadcrumb reading 店舗詳細
  std::string intro;              // introduction paragraph, empty for none
  std::vector<DetailItem> items;  // the address among them, under 住所
  ShopAddress address;
};

class World;
Shop BuildShop(const World& world, std::size_t city, int k);
// The genres of a shop alone, cheaper than the whole shop.
std::vector<int> ShopGenres(const World& world, std::size_t city, int k);

}  // namespace zlv::sim
