/*
 * Reads the first sheet of an xlsx package as rows of strings without an XML parser. XlsxPart
 * streams one member of the zip out of an unzip process; XlsxRows uses it to fetch the
 * shared-string table and then sheet1, scanning each by plain substring search. Cell text goes
 * through TextOf, which joins <t> elements and applies Unescape and then DecodeCharacterEscapes.
 * Columns come from ColumnOf applied to each cell's r attribute.
 */
#include "xlsx_cells.h"

#include <cctype>
#include <cstdio>
#include <map>

namespace zlv::test {
namespace {

// Replaces the five predefined XML entities; any other & sequence, such as a numeric character
// reference, is copied through unchanged.
std::string Unescape(const std::string& text) {
  static const std::map<std::string, std::string> kEntities = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, character] : kEntities) {
        if (text.compare(i, entity.size(), entity) == 0) {
          out += character;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

// A string of the format as a spreadsheet shows it: _xHHHH_ is the character U+HHHH.
std::string DecodeCharacterEscapes(const std::string& text) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && hex(text[i + 2]) &&
        hex(text[i + 3]) && hex(text[i + 4]) && hex(text[i + 5]) && text[i + 6] == '_') {
      // Four hex digits give at most U+FFFF, so one to three UTF-8 bytes suffice; e.g. _x00E9_
      // gives 0xE9, which is at least 0x80 and below 0x800, so it becomes the bytes C3 A9.
      const unsigned long cp = std::stoul(text.substr(i + 2, 4), nullptr, 16);
      if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
      } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
      i += 7;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

// The text of every <t> element in xml, joined (a rich string has several).
std::string TextOf(const std::string& xml) {
  std::string text;
  for (std::size_t at = 0; (at = xml.find("<t", at)) != std::string::npos;) {
    const std::size_t open = xml.find('>', at);
    // A match counts only when "<t" is followed by '>' or a space, so elements whose names merely
    // begin with t are stepped over, as is a "<t" with no '>' after it.
    if (open == std::string::npos || (xml[at + 2] != '>' && xml[at + 2] != ' ')) {
      ++at;
      continue;
    }
    const std::size_t close = xml.find("</t>", open);
    if (close == std::string::npos) break;
    text += DecodeCharacterEscapes(Unescape(xml.substr(open + 1, close - open - 1)));
    at = close;
  }
  return text;
}

std::string Attribute(const std::string& tag, const std::string& name) {
  // The leading space and the =" suffix make the match exact, so asking for t does not hit the end
  // of a longer attribute name; a missing attribute gives an empty string.
  const std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  const std::size_t begin = at + name.size() + 3;
  return tag.substr(begin, tag.find('"', begin) - begin);
}

// "C12" → 2 (columns from 0).
std::size_t ColumnOf(const std::string& reference) {
  std::size_t column = 0;
  for (char c : reference) {
    // Letters are read as base-26 digits with A as 1 until the first non-letter: "AA1" gives 1,
    // then 1*26+1 = 27, stops at '1' and returns 26.
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + static_cast<std::size_t>(c - 'A' + 1);
  }
  return column - 1;
}

}  // namespace

std::string XlsxPart(const std::filesystem::path& workbook, const std::string& part) {
  const std::string command = "unzip -p '" + workbook.string() + "' '" + part + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string bytes;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    bytes.append(buffer, n);
  ::pclose(pipe);
  return bytes;
}

std::vector<std::vector<std::string>> XlsxRows(const std::filesystem::path& workbook) {
  std::vector<std::string> shared;
  // Shared strings are read first because a cell of type s holds only an index into them; each
  // <si> becomes one entry, in document order.
  const std::string strings = XlsxPart(workbook, "xl/sharedStrings.xml");
  for (std::size_t at = 0; (at = strings.find("<si>", at)) != std::string::npos;) {
    const std::size_t end = strings.find("</si>", at);
    shared.push_back(TextOf(strings.substr(at, end - at)));
    at = end;
  }
  const std::string sheet = XlsxPart(workbook, "xl/worksheets/sheet1.xml");
  std::vector<std::vector<std::string>> rows;
  for (std::size_t at = 0; (at = sheet.find("<row", at)) != std::string::npos;) {
    const std::size_t end = sheet.find("</row>", at);
    if (end == std::string::npos) break;
    const std::string row = sheet.substr(at, end - at);
    std::vector<std::string> values;
    for (std::size_t c = 0; (c = row.find("<c ", c)) != std::string::npos;) {
      const std::size_t tagEnd = row.find('>', c);
      const std::string tag = row.substr(c, tagEnd - c);
      // A self-closed <c .../> has no body, so its value stays empty.
      const bool empty = row[tagEnd - 1] == '/';
      const std::size_t cellEnd = empty ? tagEnd : row.find("</c>", tagEnd);
      const std::string body = empty ? std::string() : row.substr(tagEnd + 1, cellEnd - tagEnd - 1);
      const std::string type = Attribute(tag, "t");
      const std::size_t column = ColumnOf(Attribute(tag, "r"));
      // Cells are placed by their r column, so a column the sheet skips stays an empty string in
      // values.
      if (values.size() <= column) values.resize(column + 1);
      if (type == "inlineStr") {
        values[column] = TextOf(body);
      } else if (type == "s") {
        const std::size_t index = std::stoul(body.substr(body.find("<v>") + 3));
        values[column] = index < shared.size() ? shared[index] : "<bad shared string>";
      } else if (!body.empty()) {
        // Any other cell with a body keeps its unescaped body, markup included: t="b" with
        // <v>1</v> gives "<b:<v>1</v>>".
        values[column] = "<" + type + ":" + Unescape(body) + ">";
      }
      c = cellEnd;
    }
    rows.push_back(std::move(values));
    at = end;
  }
  return rows;
}

}  // namespace zlv::test
