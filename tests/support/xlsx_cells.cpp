#include "xlsx_cells.h"

#include <cstdio>
#include <map>

namespace zlv::test {
namespace {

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

// The text of every <t> element in xml, joined (a rich string has several).
std::string TextOf(const std::string& xml) {
  std::string text;
  for (std::size_t at = 0; (at = xml.find("<t", at)) != std::string::npos;) {
    const std::size_t open = xml.find('>', at);
    if (open == std::string::npos || (xml[at + 2] != '>' && xml[at + 2] != ' ')) {
      ++at;
      continue;
    }
    const std::size_t close = xml.find("</t>", open);
    if (close == std::string::npos) break;
    text += Unescape(xml.substr(open + 1, close - open - 1));
    at = close;
  }
  return text;
}

std::string Attribute(const std::string& tag, const std::string& name) {
  const std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  const std::size_t begin = at + name.size() + 3;
  return tag.substr(begin, tag.find('"', begin) - begin);
}

// "C12" → 2 (columns from 0).
std::size_t ColumnOf(const std::string& reference) {
  std::size_t column = 0;
  for (char c : reference) {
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
      const bool empty = row[tagEnd - 1] == '/';
      const std::size_t cellEnd = empty ? tagEnd : row.find("</c>", tagEnd);
      const std::string body = empty ? std::string() : row.substr(tagEnd + 1, cellEnd - tagEnd - 1);
      const std::string type = Attribute(tag, "t");
      const std::size_t column = ColumnOf(Attribute(tag, "r"));
      if (values.size() <= column) values.resize(column + 1);
      if (type == "inlineStr") {
        values[column] = TextOf(body);
      } else if (type == "s") {
        const std::size_t index = std::stoul(body.substr(body.find("<v>") + 3));
        values[column] = index < shared.size() ? shared[index] : "<bad shared string>";
      } else if (!body.empty()) {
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
