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

namespace {

// Letters compared in either case; UTF-8 keeps ASCII bytes out of its longer sequences, so a
// byte-wise search never matches inside a character.
std::string ReplaceAllNoCaseUtf8(std::string_view text, std::string_view from,
                                 std::string_view to) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool match = text.size() - i >= from.size();
    for (std::size_t j = 0; match && j < from.size(); ++j)
      match = lower(text[i + j]) == lower(from[j]);
    if (match) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string TrueText(std::string text) {
  // The characters CP932 holds only through Windows' mapping, as CP932 gives them back.
  static const std::pair<std::string_view, std::string_view> kWindowsForms[] = {
      {"〜", "～"}, {"−", "－"}, {"‖", "∥"},  {"\xC2\xA0", " "},
      {"¢", "￠"},  {"£", "￡"}, {"¬", "￢"},
  };
  for (const auto& [from, to] : kWindowsForms) text = ReplaceAllNoCaseUtf8(text, from, to);
  static const std::pair<std::string_view, std::string_view> kSteps[] = {
      {"　", " "},      {"&amp;", "&"}, {"&nbsp;", " "}, {"&rArr;", "→"},    {"&times;", "×"},
      {"&rsquo;", "'"}, {"&#39;", "'"}, {"&#039;", "'"}, {"&middot;", "・"}, {"&alpha;", "α"},
  };
  for (const auto& [from, to] : kSteps) text = ReplaceAllNoCaseUtf8(text, from, to);
  // The references the pages carry that are left, decoded once (in one pass: "&amp;lt;" on
  // the page is "&lt;" by now and becomes "<"); &#10;, &#0;, &#xD800;, &#x110000; and &foo;
  // stay as they are.
  static const std::pair<std::string_view, std::string_view> kReferences[] = {
      {"&lt;", "<"},      {"&gt;", ">"},  {"&quot;", "\""},
      {"&#127881;", "🎉"}, {"&#61;", "="}, {"&#x2661;", "♡"},
  };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [from, to] : kReferences) {
      if (text.compare(i, from.size(), from) == 0) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace

std::string Utf8CsvHeaderLine() { return "\xEF\xBB\xBF" + cp932::ToUtf8(CsvHeaderLine()); }

std::string Utf8CsvRecordLine(const Columns& text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0) line += ',';
    std::string value = TrueText(text[i]);
    if (!value.empty() &&
        (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@'))
      value = "'" + value;
    line += '"';
    for (const char c : value) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\r\n";
}

}  // namespace zlv::sim
