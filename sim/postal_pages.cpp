/*
 * Answers the simulator's two postal services: an XML reply for the address-to-postal-code lookup,
 * and the HTML of the postal-code search site. PostalSitePage reads the query through Params and
 * Decode. It then shows either a search result that links to a city's list page, or, with
 * mode=list, that list of every postal code and town in the city. The search link carries the area
 * key, a seven-digit city code and the encoded city name, which ListPage reads back to find the
 * city again.
 */
#include <cctype>
#include <cstdio>
#include <map>

#include "sim/pages.h"

namespace zlv::sim {
namespace {

// '+' becomes a space, and "%XX" is decoded only when two hex digits follow; otherwise the '%'
// stays as it is. For example, "a%2Bb+c" gives "a+b c" and "%zz" stays unchanged.
std::string Decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Pairs are split on '&' and empty pairs are skipped. A key without '=' maps to "", and a later
// duplicate key overwrites an earlier one.
std::map<std::string, std::string> Params(std::string_view query) {
  std::map<std::string, std::string> params;
  std::size_t start = 0;
  // The <= lets a final empty piece be read, and start = size + 1 after the last pair ends the
  // loop.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    std::size_t eq = pair.find('=');
    if (!pair.empty()) {
      params[Decode(pair.substr(0, eq))] =
          eq == std::string_view::npos ? "" : Decode(pair.substr(eq + 1));
    }
    start = end + 1;
  }
  return params;
}

// Every byte other than letters, digits and "-._" becomes uppercase %XX, so a three-byte UTF-8
// character turns into nine characters.
std::string Encode(std::string_view utf8) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// "1234567" becomes "123-4567"; a code of any other length is left unchanged.
std::string Dashed(const std::string& postNum) {
  return postNum.size() == 7 ? postNum.substr(0, 3) + "-" + postNum.substr(3) : postNum;
}

std::string SiteHead(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n<title>" + title +
         " | 郵便番号検索</title>\n</head>\n<body>\n<div id=\"wrap\">\n"
         "<p class=\"site-title\"><a href=\"/\">郵便番号検索</a></p>\n";
}

const std::string kSiteFoot = "</div>\n</body>\n</html>\n";

std::string SearchPage(const World& world, const std::string& address) {
  std::string html = SiteHead("「" + address + "」の検索結果");
  auto city = world.data().FindCityByFullName(address);
  // A city that is found but has no postal rows is treated as not found.
  if (!city || world.data().cities()[*city].rows.empty()) {
    html += "<p class=\"result\">該当する住所が見つかりませんでした。</p>\n";
    return html + kSiteFoot;
  }
  const City& c = world.data().cities()[*city];
  char code[16];
  // With area key 13 and city key 101, this gives "1131010". ListPage reads characters 1–2 back as
  // the area and 3–5 as the city.
  std::snprintf(code, sizeof code, "1%02d%03d0", c.areaKey, c.cityKey);
  html += "<p class=\"result\">「" + address + "」に該当する地域が見つかりました。</p>\n";
  html += "<p class=\"pager\"><a class=\"mkr-next\" href=\"zipcode.php?pref=" +
          std::to_string(c.areaKey) + "&city=" + code + "&cmp=1&mode=list&addr=" + Encode(c.name) +
          "\">" + c.name + "の郵便番号一覧へ</a></p>\n";
  return html + kSiteFoot;
}

std::string ListPage(const World& world, const std::map<std::string, std::string>& params) {
  auto get = [&](const char* key) {
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
  };
  int pref = 0;
  try {
    // A missing or unreadable pref leaves 0.
    pref = std::stoi(get("pref"));
  } catch (const std::exception&) {
  }
  std::optional<std::size_t> city = world.data().FindCityByName(pref, get("addr"));
  std::string code = get("city");
  // The city is looked up by name within pref first; the seven-character city code is only a
  // fallback. The heading still uses addr even when the city was found by code.
  if (!city && code.size() == 7) {
    city = world.data().FindCity(std::stoi(code.substr(1, 2)), std::stoi(code.substr(3, 3)));
  }
  std::string html = SiteHead(get("addr") + "の郵便番号一覧");
  if (!city) {
    html += "<p class=\"result\">該当する地域がありません。</p>\n";
    return html + kSiteFoot;
  }
  const City& c = world.data().cities()[*city];
  html += "<h1>" + world.data().AreaName(c.areaKey) + c.name + "の郵便番号</h1>\n";
  html += "<div class=\"list\">\n";
  // There is one postal code and town pair per postal row of the city, in the order of c.rows.
  for (std::size_t row : c.rows) {
    html += "<div class=\"zip\">〒" + Dashed(world.data().posts()[row].postNum) + "</div>\n";
    html += "<div class=\"addr\">" + world.Town(row) + "</div>\n";
  }
  html += "</div>\n";
  return html + kSiteFoot;
}

}  // namespace

std::string PostalLookupAnswer(const World& world, std::string_view query) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  auto row = world.RowOfTown(query);
  // No matching town gives a Count of 0 with no Item.
  if (!row) return decl + "<PostanResult><Count>0</Count></PostanResult>\n";
  std::string code = Dashed(world.data().posts()[*row].postNum);
  std::string address = world.FullTown(*row);
  // The same content comes either on one line or indented over several lines, as the world decides
  // per row, so clients must accept both layouts.
  if (world.LookupAnswerIsMultiline(*row)) {
    return decl + "\n<PostanResult>\n  <Count>1</Count>\n  <Item>\n    <ZipCode>" + code +
           "</ZipCode>\n    <Address>" + address + "</Address>\n  </Item>\n</PostanResult>\n";
  }
  return decl + "<PostanResult><Count>1</Count><Item><ZipCode>" + code + "</ZipCode><Address>" +
         address + "</Address></Item></PostanResult>\n";
}

std::string PostalSitePage(const World& world, std::string_view rawQuery) {
  std::map<std::string, std::string> params = Params(rawQuery);
  // Any request without mode=list gets the search page, with an empty address when addr is
  // missing.
  if (params.count("mode") && params.at("mode") == "list") return ListPage(world, params);
  return SearchPage(world, params.count("addr") ? params.at("addr") : "");
}

// The title serves as both the <title> and the <h1>.
std::string SimplePage(const std::string& title, const std::string& text) {
  return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
         "</title>\n</head>\n<body>\n<h1>" + title + "</h1>\n<p>" + text +
         "</p>\n</body>\n</html>\n";
}

}  // namespace zlv::sim
