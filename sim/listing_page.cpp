/*
 * Renders the portal's shop listing page for an area code, optionally followed by a genre code.
 * ListingPage resolves the path against the World model and asks it for the listing. It then wraps
 * one ShopBlock per listed shop, with an AdBlock at the model's ad position, in the shared head,
 * header and footer. Alongside the HTML it builds a page-state JSON of shop IDs and ranks, which
 * it hands to the footer. With Texts::kFormulas, each shop's visible name is prefixed with one of
 * kFormulaTexts.
 */
#include "common/reference_lists.h"
#include "sim/filler.h"
#include "sim/number_format.h"
#include "sim/pages.h"

namespace zlv::sim {
namespace {

// Any label other than the three known ones falls through to "is-paused".
std::string StatusClass(const std::string& status) {
  if (status == "受付中") return "is-open";
  if (status == "開店時間前") return "is-before";
  if (status == "営業時間外") return "is-closed";
  return "is-paused";
}

// n is the 1-based position, which goes into the class name. namePrefix goes only into the visible
// name paragraph, not into the image's alt text.
std::string ShopBlock(const Shop& shop, int n, std::string_view namePrefix) {
  std::string html = "<article class=\"c-shoplist shoplist-" + shop.id + "-" + std::to_string(n) +
                     "\" data-shop-id=\"" + shop.id + "\">\n";
  html += "<a href=\"/shopDetail/" + shop.id + "\" class=\"c-shoplist__link\">\n";
  html += "<div class=\"c-shoplist__image\">\n";
  html += "<img src=\"https://img.portal.example/shops/" + shop.id + "/main.jpg\" alt=\"" +
          shop.listingName + "\" loading=\"lazy\" width=\"320\" height=\"180\">\n";
  // Shops without a status get no status badge at all.
  if (!shop.status.empty()) {
    html += "<span class=\"c-shoplist__status " + StatusClass(shop.status) + "\">" + shop.status +
            "</span>\n";
  }
  html += "</div>\n<div class=\"c-shoplist__body\">\n";
  html += "<p class=\"c-shoplist_shopname_ text-bold\">" + std::string(namePrefix) +
          shop.listingName + "</p>\n";
  html += "<ul class=\"c-shoplist__icons\">\n";
  for (const Icon& icon : shop.icons) {
    html += "<li><img src=\"/assets/img/" + icon.file + "\" alt=\"" + icon.alt +
            "\" width=\"16\" height=\"16\"></li>\n";
  }
  html += "</ul>\n<div class=\"c-shoplist__meta flex items-center\">\n";
  for (const std::string& span : shop.spans) {
    html += "<span class=\"c-shoplist__meta-item\">" + span + "</span>\n";
  }
  html += "</div>\n</div>\n</a>\n</article>\n";
  return html;
}

std::string AdBlock() {
  return "<article class=\"c-shoplist c-shoplist--ad\" data-ad=\"campaign\">\n"
         "<a href=\"/campaign/spring/\" class=\"c-banner\"><img src=\"https://img.portal.example/"
         "banner/spring.jpg\" alt=\"春の送料無料キャンペーン\" width=\"640\" height=\"120\"></a>\n"
         "</article>\n";
}

}  // namespace

// The returned value is the position in kGenres, the same index that World::Listing and the page
// state use.
std::optional<int> GenreIndexOfCode(std::string_view code) {
  for (std::size_t i = 0; i < kGenres.size(); ++i) {
    if (kGenres[i].code == code) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<std::string> ListingPage(const World& world, std::string_view listingPath,
                                       Texts texts) {
  // Everything before the first '/' is the area code. Without a '/', areaCode is the whole path
  // and the genre stays -1. A trailing '/' leaves an empty genre code, which is looked up like any
  // other.
  std::string_view areaCode = listingPath.substr(0, listingPath.find('/'));
  int genre = -1;
  if (areaCode.size() < listingPath.size()) {
    auto index = GenreIndexOfCode(listingPath.substr(areaCode.size() + 1));
    if (!index) return std::nullopt;
    genre = *index;
  }
  std::optional<AreaRef> area = world.ParseAreaCode(areaCode);
  if (!area) return std::nullopt;
  // The first seven characters of the area code are used as the postal code whose address answer
  // supplies the region and the sub-area at area->index. The optional is dereferenced directly, so
  // any code that ParseAreaCode accepts is expected to have an answer.
  AddressAnswer answer = *world.Answer(areaCode.substr(0, 7));
  std::string place = answer.region + answer.areas[static_cast<std::size_t>(area->index)].subArea;
  std::string genreName =
      genre < 0 ? "すべてのジャンル" : std::string(kGenres[static_cast<std::size_t>(genre)].name);
  ListingModel listing = world.Listing(*area, genre);

  std::string html = PageHead(place + "のデリバリー・出前（" + genreName + "） | Zelvino");
  html += SiteHeader();
  html += "<main class=\"l-main\">\n<div class=\"container-1200\">\n";
  html += "<h1 class=\"c-page-title\">" + place + "で注文できるお店（" + genreName + "）</h1>\n";
  html +=
      "<div class=\"c-sort flex items-center\">\n<span class=\"c-sort__label\">並び替え</span>\n"
      "<a href=\"?sortCol=recommend&amp;orderTyp=1\" class=\"c-sort__link "
      "is-active\">おすすめ順</a>\n"
      "<a href=\"?sortCol=distance&amp;orderTyp=1\" class=\"c-sort__link\">近い順</a>\n</div>\n";
  // The stated count is printed with separators, 1500 as "1,500", and can differ from the number
  // of shops listed.
  html += "<p class=\"c-result-count flex justify-end items-center text-sm\">" +
          Thousands(listing.statedCount) + "<span class=\"c-result-count__unit\">件</span></p>\n";
  // There are two different notices. One is for no shops at all; the other is for a stated count
  // of zero while nearby shops are still shown.
  if (listing.shops.empty()) {
    html += "<div class=\"c-empty\">\n<p>条件に合うお店が見つかりませんでした。</p>\n</div>\n";
  } else if (listing.statedCount == 0) {
    html +=
        "<div "
        "class=\"c-empty\">\n<p>"
        "このエリアにお届けできるお店はありません。近くのお店をご紹介します。</p>\n</div>\n";
  }
  html += "<section class=\"c-shoplist-wrap\">\n";
  std::string state = "{\"area\":\"" + std::string(areaCode) +
                      "\",\"genre\":" + std::to_string(genre) + ",\"shops\":[";
  for (std::size_t i = 0; i < listing.shops.size(); ++i) {
    // The ad goes in before the shop at adPosition. A position that no index reaches puts no ad on
    // the page.
    if (static_cast<int>(i) == listing.adPosition) html += AdBlock();
    Shop shop = world.MakeShop(world.data().posts()[area->row].city, listing.shops[i]);
    html += ShopBlock(shop, static_cast<int>(i) + 1,
                      texts == Texts::kFormulas ? kFormulaTexts[i % kFormulaTexts.size()] : "");
    if (i > 0) state += ",";
    // The rank is i + 1, the same 1-based number that ShopBlock puts in the class name.
    state += "{\"id\":\"" + shop.id + "\",\"rank\":" + std::to_string(i + 1) + "}";
  }
  state += "]}";
  html += "</section>\n</div>\n</main>\n";
  // The footer pads the page state to at least 150000 bytes.
  html += SiteFooter(state, 150000);
  return html;
}

}  // namespace zlv::sim
