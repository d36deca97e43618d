/*
 * Renders the simulated shop detail page as HTML for a shop ID. The world parses the ID and builds
 * the shop. The page then gets breadcrumbs to the shop's area and city, a header with its name or
 * listing name and intro, genre tabs, one info section per detail item and a fixed reviews block.
 * A footer state holds the ID and genre numbers. With Texts::kFormulas, the shown texts first get
 * formula-like prefixes.
 */
#include "common/reference_lists.h"
#include "sim/filler.h"
#include "sim/pages.h"

namespace zlv::sim {
namespace {

std::string GenreTabs(const Shop& shop) {
  std::string html = "<ul class=\"c-genre-tabs\">\n";
  for (std::size_t i = 0; i < shop.genres.size(); ++i) {
    // Genre values index kGenres directly, so each must lie within its range.
    const GenreEntry& g = kGenres[static_cast<std::size_t>(shop.genres[i])];
    // Only the first tab can be current, and only when the shop has its own genre text, which
    // replaces that genre's name.
    bool current = i == 0 && !shop.genreText.empty();
    html += "<li><a href=\"/genre/" + std::string(g.code) + "/\"" +
            (current ? " aria-current=\"page\"" : "") + " class=\"c-genre-tabs__link\">" +
            (current ? shop.genreText : std::string(g.name)) + "</a></li>\n";
  }
  return html + "</ul>\n";
}

std::string WithBreaks(const std::vector<std::string>& lines) {
  std::string html;
  for (std::size_t i = 0; i < lines.size(); ++i) html += (i ? "<br>" : "") + lines[i];
  return html;
}

std::string ItemBody(const DetailItem& item) {
  std::string html;
  // Without a list class the entries become paragraphs. With one they become list items, wrapped
  // in a span when spanned is set.
  if (item.listClass.empty()) {
    for (const auto& entry : item.entries) html += "<p>" + WithBreaks(entry) + "</p>\n";
    return html;
  }
  html += "<ul class=\"" + item.listClass + "\">\n";
  for (const auto& entry : item.entries) {
    const std::string text = WithBreaks(entry);
    html += "<li>" + (item.spanned ? "<span>" + text + "</span>" : text) + "</li>\n";
  }
  return html + "</ul>\n";
}

std::string InfoSection(const DetailItem& item) {
  std::string html = "<section class=\"p-shop-info__item\">\n<h2 class=\"p-shop-info__ttl\">" +
                     item.heading + "</h2>\n<div class=\"p-shop-info__body\">\n";
  html += ItemBody(item);
  return html + "</div>\n</section>\n";
}

// Only texts the page shows get one: an empty item stays empty, so that the system still takes
// the listing's value for it.
void PutFormulas(Shop& shop) {
  // turn steps through kFormulaTexts, so successive non-empty texts get successive prefixes,
  // wrapping after the last one.
  std::size_t turn = 0;
  auto put = [&](std::string& text) {
    if (text.empty()) return;
    text.insert(0, kFormulaTexts[turn++ % kFormulaTexts.size()]);
  };
  put(shop.name);
  put(shop.intro);
  for (DetailItem& item : shop.items) {
    // Items headed 住所 are skipped, as are items whose first entry is missing or holds no lines.
    if (item.heading == "住所" || item.entries.empty() || item.entries.front().empty()) continue;
    // Of an entry broken into lines the system reads the last line, so that is where the item's
    // value begins.
    put(item.entries.front().back());
  }
}

}  // namespace

std::optional<std::string> DetailPage(const World& world, std::string_view shopId, Texts texts) {
  auto ref = world.ParseShopId(shopId);
  // An ID the world cannot parse yields no page.
  if (!ref) return std::nullopt;
  Shop shop = world.MakeShop(ref->first, ref->second);
  const City& city = world.data().cities()[shop.city];
  // The title is taken before the formulas are put in, so the page head keeps the plain name, or
  // the listing name when the shop has none.
  std::string title = shop.name.empty() ? shop.listingName : shop.name;
  if (texts == Texts::kFormulas) PutFormulas(shop);

  std::string html = PageHead(title + "のデリバリー・出前 | Zelvino");
  html += SiteHeader();
  html +=
      "<main class=\"p-shop\">\n<nav class=\"c-breadcrumb\">\n<ol class=\"c-breadcrumb__list\">\n";
  html += "<li><a href=\"/\">トップ</a></li>\n";
  html += "<li><a href=\"/area/" + std::to_string(city.areaKey) + "/\">" +
          world.data().AreaName(city.areaKey) + "</a></li>\n";
  html += "<li><a href=\"/area/" + std::to_string(city.areaKey) + "/" +
          std::to_string(city.cityKey) + "/\">" + city.name + "</a></li>\n";
  // The crumb to the detail page itself appears only when the shop sets detailCrumb.
  if (shop.detailCrumb) {
    html += "<li><a href=\"/shopDetail/" + shop.id + "\" aria-current=\"page\">店舗詳細</a></li>\n";
  }
  html += "</ol>\n</nav>\n<div class=\"p-shop__header\">\n";
  html += "<img src=\"https://img.portal.example/shops/" + shop.id +
          "/cover.jpg\" alt=\"\" width=\"960\" height=\"320\">\n";
  // Without its own name the heading is plain text. With one, it links to the shop's menu page.
  if (shop.name.empty()) {
    html += "<h1 class=\"p-shop__title\">" + shop.listingName + "</h1>\n";
  } else {
    html += "<h1 class=\"p-shop__title\"><a href=\"/shop/menu/" + shop.id +
            "\" class=\"p-shop__name\">" + shop.name + "</a></h1>\n";
  }
  if (!shop.intro.empty()) {
    html += "<p class=\"p-shop__intro text-secondary\">" + shop.intro + "</p>\n";
  }
  html += "</div>\n" + GenreTabs(shop);
  html += "<div class=\"p-shop-info\">\n";
  for (const DetailItem& item : shop.items) html += InfoSection(item);
  html += "</div>\n";
  html +=
      "<section class=\"p-shop-reviews\">\n<h2 class=\"p-shop-reviews__ttl\">口コミ</h2>\n"
      "<div class=\"p-shop-reviews__body\">\n<p>まだ口コミはありません。</p>\n</div>\n</section>\n";
  html += "</main>\n";
  // Genres go into the state as numbers, comma-separated, in the shop's order.
  std::string state = "{\"shopId\":\"" + shop.id + "\",\"genres\":[";
  for (std::size_t i = 0; i < shop.genres.size(); ++i) {
    state += (i ? "," : "") + std::to_string(shop.genres[i]);
  }
  state += "]}";
  html += SiteFooter(state, 120000);
  return html;
}

}  // namespace zlv::sim
