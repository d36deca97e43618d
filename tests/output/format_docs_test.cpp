// The documents name exactly the formats of the table, in its order: the save dialog's types in
// the manual and the window's man pages, the keys --format takes in the command line's man pages
// and the manual's usage.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/output_format.h"

namespace zlv {
namespace {

// Paths are relative to the source tree; a missing file fails the expectation and returns no
// lines, so the later comparisons fail instead of crashing.
std::vector<std::string> Lines(const std::string& relativePath) {
  std::ifstream in(std::string(ZLV_SOURCE_DIR) + "/" + relativePath);
  EXPECT_TRUE(in.good()) << relativePath;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

// The man page's hyphens and quotes as a reader sees them.
std::string Unescaped(std::string text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips the backslash of "\-" and keeps its hyphen on the next pass; quotes are dropped
    // everywhere, so "CSV (*.csv)" in quotes becomes CSV (*.csv).
    if (text.compare(i, 2, "\\-") == 0) continue;
    if (text[i] != '"') plain += text[i];
  }
  return plain;
}

// "csv | csv-utf8 | xlsx ]" as its keys.
std::vector<std::string> KeysOf(const std::string& list) {
  std::vector<std::string> keys;
  std::istringstream words(list);
  // Split on whitespace, so "csv | xlsx ]" gives csv and xlsx.
  for (std::string word; words >> word;)
    if (word != "|" && word != "]") keys.push_back(word);
  return keys;
}

std::vector<std::string> TableKeys() {
  std::vector<std::string> keys;
  for (const OutputFormatInfo& info : kOutputFormats) keys.emplace_back(info.key);
  return keys;
}

std::vector<std::string> TableTypes() {
  std::vector<std::string> types;
  for (const OutputFormatInfo& info : kOutputFormats)
    types.push_back(std::string(info.typeName) + " (*" + std::string(info.extension) + ")");
  return types;
}

TEST(FormatDocs, TheWindowsManPagesListTheSaveDialogsTypes) {
  for (const char* page : {"packaging/zelvino.1", "packaging/ja/zelvino.1"}) {
    SCOPED_TRACE(page);
    std::vector<std::string> listed;
    for (const std::string& line : Lines(page))
      if (StartsWith(line, ".IP \"")) listed.push_back(Unescaped(line.substr(4)));
    EXPECT_EQ(listed, TableTypes());
  }
}

TEST(FormatDocs, TheCommandLinesManPagesListTheKeysOfFormat) {
  for (const char* page : {"packaging/zelvino-cli.1", "packaging/ja/zelvino-cli.1"}) {
    SCOPED_TRACE(page);
    const std::vector<std::string> lines = Lines(page);
    int lists = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i] == ".RB [ \\-\\-format") {  // the synopsis: the keys on the next line
        ++lists;
        // The first four characters of the following line are skipped before the keys are read.
        EXPECT_EQ(KeysOf(Unescaped(lines[i + 1].substr(4))), TableKeys());
      } else if (StartsWith(lines[i], ".BR \\-\\-format ")) {  // the option's own entry
        ++lists;
        // 15 is the length of ".BR \-\-format ", so what remains is the key list.
        EXPECT_EQ(KeysOf(Unescaped(lines[i].substr(15))), TableKeys());
      }
    }
    // Each page must carry exactly two lists: the synopsis and the option entry.
    EXPECT_EQ(lists, 2);
  }
}

TEST(FormatDocs, TheManualsTableOfTypesHasOneRowAFormat) {
  std::vector<std::string> types;
  std::vector<std::string> keys;
  int usages = 0;
  for (const std::string& line : Lines("src/app/manual.html")) {
    const std::string rowEnd = "</code></td></tr>";
    if (StartsWith(line, "<tr><td>") && line.size() > rowEnd.size() &&
        line.compare(line.size() - rowEnd.size(), rowEnd.size(), rowEnd) == 0) {
      // The type is the text between "<tr><td>" (8 characters) and the first "</td>".
      types.push_back(line.substr(8, line.find("</td>") - 8));
      // The key sits after the last "<code>" (6 characters) and before the row end.
      const std::size_t key = line.rfind("<code>") + 6;
      keys.push_back(line.substr(key, line.size() - rowEnd.size() - key));
    }
    const std::size_t format = line.find("[--format ");
    if (format != std::string::npos) {
      ++usages;
      // 10 is the length of "[--format "; the list runs to the next ']', and its bars become
      // spaces so that "csv|xlsx" splits into two keys.
      std::string list = line.substr(format + 10, line.find(']', format) - format - 10);
      for (char& c : list)
        if (c == '|') c = ' ';
      EXPECT_EQ(KeysOf(list), TableKeys());
    }
  }
  EXPECT_EQ(keys, TableKeys());
  ASSERT_EQ(types.size(), kOutputFormats.size());
  for (std::size_t i = 0; i < types.size(); ++i)
    EXPECT_TRUE(StartsWith(types[i], std::string(kOutputFormats[i].typeName))) << types[i];
  EXPECT_EQ(usages, 1);
}

}  // namespace
}  // namespace zlv
