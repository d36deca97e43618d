/*
 * Builds the bulk that wraps the simulated portal pages. PageHead emits the document head with a
 * large generated stylesheet and scripts, SiteHeader the genre menu from kGenres, and SiteFooter
 * the prefecture links, the embedded page-state JSON and the closing tags. Callers concatenate
 * PageHead, SiteHeader, their own content and SiteFooter in that order, because PageHead opens
 * <body> and SiteFooter closes it.
 */
#include "sim/filler.h"

#include "common/reference_lists.h"

namespace zlv::sim {
namespace {

std::string StyleSheet() {
  std::string css = "<style>\n";
  css += ":root{--c-primary:#e4002b;--c-text:#333;--c-sub:#767676;--radius:8px}\n";
  css += "body{margin:0;font-family:'Hiragino Sans','Meiryo',sans-serif;color:var(--c-text)}\n";
  const char* props[] = {"margin", "padding", "gap", "top", "left"};
  // There are 121 indexes times five properties, giving 605 utility rules, each worth twice its
  // index: ".u-gap-10{gap:20px}".
  for (int i = 0; i <= 120; ++i) {
    for (const char* p : props) {
      css += ".u-" + std::string(p) + "-" + std::to_string(i) + "{" + p + ":" +
             std::to_string(i * 2) + "px}\n";
    }
  }
  // This loop writes 71 media rules from 320 to 1440 in steps of 16, each with a max-width 32px
  // narrower, for example 320 giving 288px.
  for (int w = 320; w <= 1440; w += 16) {
    css += "@media (min-width:" + std::to_string(w) + "px){.container-" + std::to_string(w) +
           "{max-width:" + std::to_string(w - 32) + "px;margin-left:auto;margin-right:auto}}\n";
  }
  css += ".flex{display:flex}.items-center{align-items:center}.text-sm{font-size:12px}\n";
  css += ".c-shoplist{border-bottom:1px solid #eee;padding:12px 0}\n";
  css += "</style>\n";
  return css;
}

}  // namespace

std::string PageHead(const std::string& title) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n";
  html += "<meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<title>" + title + "</title>\n";
  html += "<link rel=\"preconnect\" href=\"https://img.portal.example\">\n";
  html += "<link rel=\"stylesheet\" href=\"/assets/css/app.9f3c2a.css\">\n";
  html += StyleSheet();
  html +=
      "<script>window.dataLayer=window.dataLayer||[];function gtag(){dataLayer.push(arguments)}"
      "gtag('js',new Date());gtag('config','G-SIMULATED');</script>\n";
  html += "<script src=\"/assets/js/vendor.4b1e77.js\" defer></script>\n";
  html += "</head>\n<body class=\"l-body\">\n";
  return html;
}

std::string SiteHeader() {
  std::string html =
      "<header class=\"l-header\">\n<div class=\"l-header__inner flex items-center\">\n";
  html +=
      "<a href=\"/\" class=\"l-header__logo\"><img src=\"/assets/img/logo.svg\" alt=\"Zelvino\" "
      "width=\"120\" height=\"28\"></a>\n";
  html += "<nav class=\"l-header__nav\">\n<ul class=\"c-genre-menu\">\n";
  // There is one menu item per kGenres entry, linked by its code as /genre/CODE/.
  for (const GenreEntry& g : kGenres) {
    html += "<li class=\"c-genre-menu__item\"><a class=\"c-genre-menu__link\" href=\"/genre/" +
            std::string(g.code) + "/\"><span class=\"c-genre-menu__label\">" + std::string(g.name) +
            "</span></a></li>\n";
  }
  html += "</ul>\n</nav>\n</div>\n</header>\n";
  return html;
}

std::string SiteFooter(const std::string& stateJson, std::size_t minStateBytes) {
  std::string html = "<footer class=\"l-footer\">\n<div class=\"l-footer__areas\">\n";
  html += "<h2 class=\"l-footer__ttl\">エリアから探す</h2>\n<ul class=\"l-footer__list\">\n";
  // Area links are numbered from 1 in the order of kPrefectureNames.
  for (std::size_t i = 0; i < kPrefectureNames.size(); ++i) {
    html += "<li><a href=\"/area/" + std::to_string(i + 1) + "/\">" +
            std::string(kPrefectureNames[i]) + "</a></li>\n";
  }
  html += "</ul>\n</div>\n<div class=\"l-footer__links\">\n";
  html += "<h2 class=\"l-footer__ttl\">サービス</h2>\n";
  html +=
      "<ul>\n<li><a href=\"/help/\">ヘルプ</a></li>\n<li><a href=\"/terms/\">利用規約</a></li>\n"
      "<li><a href=\"/privacy/\">プライバシーポリシー</a></li>\n</ul>\n</div>\n";
  html += "<small class=\"l-footer__copy\">&copy; Zelvino Inc.</small>\n</footer>\n";

  std::string state = stateJson;
  std::string padding;
  // Entries "msg0", "msg1", … are added until the state and the padding together reach
  // minStateBytes, counted in bytes, so the three-byte Japanese characters count triple. If
  // stateJson is already that long, the i18n object stays empty.
  for (int i = 0; state.size() + padding.size() < minStateBytes; ++i) {
    // Commas go only between entries, which keeps the i18n object valid JSON.
    if (!padding.empty()) padding += ",";
    padding += "\"msg" + std::to_string(i) +
               "\":\"ご注文内容をご確認ください。お届け予定時刻は混雑状況により前後します。\"";
  }
  // The state is inserted as a raw JSON value, so stateJson must already be valid JSON. The
  // wrapper is not counted by the loop, so the script comes out slightly over minStateBytes.
  html += "<script id=\"__PAGE_STATE__\" type=\"application/json\">{\"state\":" + state +
          ",\"i18n\":{" + padding + "}}</script>\n";
  html += "<script src=\"/assets/js/app.7d21c0.js\" defer></script>\n</body>\n</html>\n";
  return html;
}

}  // namespace zlv::sim
