/*
 * Checks the line-based parsers of postal site pages: ParseNextQuery takes the query after "?" in
 * the href of the first line that holds mkr-next inside a paragraph, and ParsePostalCodes turns
 * zip-classed div contents into seven-digit codes.
 */
#include "maintenance/postal_site_parser.h"

#include <gtest/gtest.h>

#include "common/cp932.h"

namespace zlv {
namespace {

TEST(PostalSiteParserTest, NextQueryComesFromTheFirstMkrNextParagraph) {
  const struct {
    std::vector<std::string> page;
    std::string query;
  } cases[] = {
      {{"<html>", "  <p class=\"x\"><a class=\"mkr-next\" href=\"zipcode.php?pref=1&addr=a \">"},
       "pref=1&addr=a"},
      {{"<div class=\"mkr-next\" href=\"?pref=1\">"}, ""},                   // not a paragraph
      {{"<p class=\"mkr-next\" href=\"zipcode.php\">"}, ""},                 // no "?"
      {{"<p class=\"mkr-next\" href=zipcode.php?pref=1>"}, ""},              // no closing quote
      {{"<p class=\"mkr-next\">", "<p a=\"mkr-next\" href=\"?b=2\">"}, ""},  // first line decides
      {{"<p class=a>mkr-next ?city=秋田市\"</p>"}, Sjis("city=秋田市")},
      {{}, ""},
  };
  // Trailing spaces inside the quotes are dropped; when the first matching line is unusable, the
  // result is empty even though a later line would match; an unquoted class still works, with the
  // query ending at the quote.
  for (const auto& c : cases) EXPECT_EQ(ParseNextQuery(c.page), c.query);
}

TEST(PostalSiteParserTest, PostalCodesLoseTheirMarkAndHyphen) {
  const std::vector<std::string> page = {
      "<html>",
      "  <div class=\"zip\">〒060-0000</div>  ",
      "<div class=\"zip\">〒060-0000</div>",  // the same code twice stays twice
      "<div class=\"addr\">〒999-9999</div>",
      "<span class=\"zip\">〒111-1111</span>",
      "<div class=\"zip\"><b>〒100-0001</b></div>",
  };
  // Only div elements of class zip count; the addr div and the zip span are skipped, inner tags
  // are stripped, and a duplicate code is kept.
  EXPECT_EQ(ParsePostalCodes(page), (std::vector<std::string>{"0600000", "0600000", "1000001"}));
}

}  // namespace
}  // namespace zlv
