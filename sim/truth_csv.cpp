#include "sim/truth_csv.h"

#include <utility>

#include "common/cp932.h"

namespace zlv::sim {

std::string DecodeEntities(std::string_view text) {
  static const std::pair<std::string, std::string> kSteps[] = {
      {Sjis("　"), " "},        {"&amp;", "&"},         {"&nbsp;", " "}, {"&rArr;", Sjis("→")},
      {"&times;", Sjis("×")},   {"&rsquo;", "'"},       {"&#39;", "'"},  {"&#039;", "'"},
      {"&middot;", Sjis("・")}, {"&alpha;", Sjis("α")},
  };
  std::string out(text);
  for (const auto& [from, to] : kSteps) out = cp932::ReplaceAllNoCase(out, from, to);
  return out;
}

std::string CsvHeaderLine() {
  return Sjis(
             "\"店舗ID\",\"店舗名\",\"店舗状況\",\"店舗紹介文\",\"ジャンル\",\"受付時間\","
             "\"定休日\",\"最低注文条件\",\"郵便番号\",\"住所\",\"送料\",\"ポイント\","
             "\"Zelvino特典\",\"ご利用できるお支払い方法\",\"配達員\",\"店舗からのコメント\","
             "\"Information\",\"店舗評価\",\"備考\",\"詳細ページURL\"") +
         "\r\n";
}

std::string CsvRecordLine(const Columns& row) {
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line += ',';
    std::string value = DecodeEntities(row[i]);
    // What a spreadsheet would evaluate is written as text, behind an apostrophe.
    if (!value.empty() &&
        (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@'))
      value = "'" + value;
    line += '"';
    line += cp932::ReplaceAll(value, "\"", "\"\"");
    line += '"';
  }
  return line + "\r\n";
}

}  // namespace zlv::sim
