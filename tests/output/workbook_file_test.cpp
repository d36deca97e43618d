// The workbook written from a journal: text cells only, the formula guard taken off, values
// past a cell's limit cut and counted, links past the sheet's limit written as text; and a
// journal that cannot be read leaves nothing beside the target.
#include "output/workbook_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "common/cp932.h"
#include "file_size_limit.h"
#include "output/csv_file.h"
#include "temp_dir.h"
#include "xlsx_cells.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

CsvFields Fields(const std::string& id, const std::string& name, const std::string& url) {
  CsvFields fields;
  fields[CsvColumn::kShopId] = id;
  fields[CsvColumn::kShopName] = name;
  fields[CsvColumn::kDetailUrl] = url;
  return fields;
}

const TemporaryLedger kUnnoted{[](const std::string&) {},
                               [](const std::string&, const FileStamp&) {},
                               [](const std::string&) {}};

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteJournal(const fs::path& file, const std::vector<CsvFields>& records) {
  CsvFile journal;
  ASSERT_TRUE(journal.Open(file));
  ASSERT_TRUE(journal.WriteCsvHeader());
  for (const CsvFields& record : records) ASSERT_TRUE(journal.WriteCsvRecord(record));
  ASSERT_TRUE(journal.Close());
}

TEST(WorkbookFile, HoldsTheRecordsAsTextCells) {
  test::TempDir dir;
  const std::string longName(kLongestCellText + 10, 'x');
  WriteJournal(
      dir.path() / "journal.csv",
      {Fields("1", Sjis("=SUM(A1)「寿司」\"大\""), "https://portal.example/shop/1"),
       Fields("2", longName, "https://portal.example/shop/2"), Fields("'3", Sjis("@店"), "")});
  const WorkbookResult result = PutWorkbook(ProgramFolder(dir.path() / "home"), kUnnoted,
                                            dir.path() / "journal.csv", dir.path() / "list.xlsx");
  ASSERT_TRUE(result.Ok()) << result.problem;
  EXPECT_EQ(result.records, 3);
  EXPECT_EQ(result.cutValues, 1);
  EXPECT_EQ(result.plainLinks, 0);
  EXPECT_NE(WorkbookNotes(result).find("1 件の値"), std::string::npos);

  const auto rows = test::XlsxRows(dir.path() / "list.xlsx");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], "店舗ID");
  EXPECT_EQ(rows[0][19], "詳細ページURL");
  EXPECT_EQ(rows[1][1], "=SUM(A1)「寿司」\"大\"");
  EXPECT_EQ(rows[2][1], longName.substr(0, kLongestCellText));
  EXPECT_EQ(rows[3][0], "'3");  // an apostrophe the web gave is kept
  EXPECT_EQ(rows[3][1], "@店");
  const std::string sheet = test::XlsxPart(dir.path() / "list.xlsx", "xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet.find("<f>"), std::string::npos);
  EXPECT_NE(sheet.find("<hyperlink ref=\"T3\""), std::string::npos);
  EXPECT_EQ(sheet.find("<hyperlink ref=\"T4\""), std::string::npos);  // no address, no link
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A journal in UTF-8 (the journal of today) gives the page's own text: characters CP932 cannot
// hold, the references left by the fixed replacements decoded, a formula as text. A cell is cut
// as a spreadsheet counts (a character beyond U+FFFF counts two), never inside a character.
// A Shift_JIS journal of an earlier version (the test above) still gives its "?".
TEST(WorkbookFile, AUtf8JournalGivesThePagesOwnText) {
  test::TempDir dir;
  const std::pair<const char*, const char*> cases[] = {
      {"&lt;重要&gt;", "<重要>"},
      {"&amp;lt;", "<"},
      {"Café ♡ 한국 𠮷 \uE000", "Café ♡ 한국 𠮷 \uE000"},
      {"&#127881;", "🎉"},
      {"&quot;A&quot;", "\"A\""},
      {"&#61;1+1", "=1+1"},
      {"&#10;&#0;&#xD800;&#x110000;&foo;", "&#10;&#0;&#xD800;&#x110000;&foo;"},
      {"〜\u00A0", "～ "},
  };
  cp932::CarryTable carry;
  CsvFile journal(CsvEncoding::kUtf8WithBom);
  ASSERT_TRUE(journal.Open(dir.path() / "journal.csv"));
  ASSERT_TRUE(journal.WriteCsvHeader());
  for (const auto& [page, cell] : cases) {
    CsvFields carried = Fields("1", cp932::FromUtf8(page, carry), "");
    CsvFields fields = carried;
    fields[CsvColumn::kShopName] = cp932::WithoutCarried(carried[CsvColumn::kShopName]);
    ASSERT_TRUE(journal.WriteCsvRecord(fields, carried, carry));
  }
  // 𠮷 is two of a cell's characters: one more character than fits, one 𠮷 astride the limit
  // (left out whole), and a value that just fits.
  std::string longest;
  for (std::size_t i = 0; i < kLongestCellText / 2; ++i) longest += "𠮷";
  const std::string astride = std::string(kLongestCellText - 1, 'x') + "𠮷";
  for (const std::string& text : {longest + "xx", astride, longest + "x"}) {
    CsvFields carried = Fields("2", cp932::FromUtf8(text, carry), "");
    CsvFields fields = carried;
    fields[CsvColumn::kShopName] = cp932::WithoutCarried(carried[CsvColumn::kShopName]);
    ASSERT_TRUE(journal.WriteCsvRecord(fields, carried, carry));
  }
  ASSERT_TRUE(journal.Close());
  const WorkbookResult result = PutWorkbook(ProgramFolder(dir.path() / "home"), kUnnoted,
                                            dir.path() / "journal.csv", dir.path() / "list.xlsx");
  ASSERT_TRUE(result.Ok()) << result.problem;
  EXPECT_EQ(result.cutValues, 2);
  const auto rows = test::XlsxRows(dir.path() / "list.xlsx");
  ASSERT_EQ(rows.size(), std::size(cases) + 4);
  EXPECT_EQ(rows[0][1], "店舗名");
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(rows[i + 1][1], cases[i].second) << cases[i].first;
  EXPECT_EQ(rows[std::size(cases) + 1][1], longest + "x");
  EXPECT_EQ(rows[std::size(cases) + 2][1], astride.substr(0, kLongestCellText - 1));
  EXPECT_EQ(rows[std::size(cases) + 3][1], longest + "x");
}

// Past the sheet's 65,530 links the addresses are text, counted; every row is there.
TEST(WorkbookFile, LinksPastTheSheetsLimitAreText) {
  test::TempDir dir;
  std::vector<CsvFields> records;
  for (int i = 0; i < 65'532; ++i)
    records.push_back(Fields(std::to_string(i), "s", "https://p.example/" + std::to_string(i)));
  WriteJournal(dir.path() / "journal.csv", records);
  const WorkbookResult result = PutWorkbook(ProgramFolder(dir.path() / "home"), kUnnoted,
                                            dir.path() / "journal.csv", dir.path() / "list.xlsx");
  ASSERT_TRUE(result.Ok()) << result.problem;
  EXPECT_EQ(result.records, 65'532);
  EXPECT_EQ(result.plainLinks, 2);
  const auto rows = test::XlsxRows(dir.path() / "list.xlsx");
  ASSERT_EQ(rows.size(), 65'533u);
  EXPECT_EQ(rows.back()[19], "https://p.example/65531");
}

TEST(WorkbookFile, AJournalThatCannotBeReadWritesNothing) {
  test::TempDir dir;
  const fs::path target = dir.path() / "list.xlsx";
  { std::ofstream(target) << "the user's old file"; }
  const WorkbookResult result =
      PutWorkbook(ProgramFolder(dir.path() / "home"), kUnnoted, dir.path() / "missing.csv", target);
  EXPECT_FALSE(result.Ok());
  EXPECT_NE(result.problem.find("missing.csv"), std::string::npos) << result.problem;
  std::ifstream in(target);
  std::string old;
  std::getline(in, old);
  EXPECT_EQ(old, "the user's old file");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Page text that reads like the format's escape of a character is shown as the page had it, in
// a plain cell and in a link's cell alike.
TEST(WorkbookFile, TextLikeTheFormatsEscapeShowsAsItIs) {
  for (const auto& [text, escaped] : std::vector<std::pair<std::string, std::string>>{
           {"_x0041_", "_x005F_x0041_"},
           {"a_x00e9_b_x0041_", "a_x005F_x00e9_b_x005F_x0041_"},
           {"_x005F_", "_x005F_x005F_"},
           {"_x41_ _xZZZZ_ _x0041", "_x41_ _xZZZZ_ _x0041"},
           {"店_x3042_", "店_x005F_x3042_"}})
    EXPECT_EQ(EscapedCellText(text), escaped) << text;

  test::TempDir dir;
  WriteJournal(dir.path() / "journal.csv",
               {Fields("1", "_x0041_ cafe", "https://portal.example/shop/_x0042_")});
  const fs::path book = dir.path() / "list.xlsx";
  ASSERT_TRUE(
      PutWorkbook(ProgramFolder(dir.path() / "home"), kUnnoted, dir.path() / "journal.csv", book)
          .Ok());
  const auto rows = test::XlsxRows(book);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][1], "_x0041_ cafe");
  EXPECT_EQ(rows[1][19], "https://portal.example/shop/_x0042_");
}

// A journal cut inside its last record (a kill while it was written): the part is left out.
TEST(WorkbookFile, APartialLastRecordIsLeftOut) {
  test::TempDir dir;
  const fs::path journal = dir.path() / "journal.csv";
  WriteJournal(journal, {Fields("1", "one", ""), Fields("2", "two", "")});
  const std::string whole = Bytes(journal);
  fs::resize_file(journal, whole.size() - 9);
  const fs::path book = dir.path() / "list.xlsx";
  const WorkbookResult result =
      PutWorkbook(ProgramFolder(dir.path() / "home"), kUnnoted, journal, book);
  ASSERT_TRUE(result.Ok()) << result.problem;
  EXPECT_EQ(result.records, 1);
  const auto rows = test::XlsxRows(book);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], "1");
}

// A full disk: the cause in Japanese, the library's own lines kept from the user, the old
// workbook as it was and no temporary left.
TEST(WorkbookFile, AFullDiskIsNamedAndLeavesTheOldWorkbook) {
  test::TempDir dir;
  const fs::path journal = dir.path() / "journal.csv";
  std::vector<CsvFields> records;
  for (int i = 0; i < 2000; ++i)
    records.push_back(Fields(std::to_string(i), "shop " + std::to_string(i), ""));
  WriteJournal(journal, records);
  const fs::path book = dir.path() / "list.xlsx";
  { std::ofstream(book) << "old"; }
  WorkbookResult result;
  testing::internal::CaptureStderr();
  {
    const test::FileSizeLimit full(4096);
    result = PutWorkbook(ProgramFolder(dir.path() / "home"), kUnnoted, journal, book);
  }
  const std::string stderrText = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(result.Ok());
  EXPECT_EQ(result.fault, WorkbookFault::kUnwritten);
  EXPECT_NE(result.problem.find("ディスクの空き容量が足りません"), std::string::npos)
      << result.problem;
  EXPECT_EQ(stderrText, "");
  EXPECT_EQ(Bytes(book), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// The workbook is put only onto the file the run wrote last: a link put at its name, another
// file, or the same file saved again are refused by name; nothing there, or a start that never
// placed its workbook, are not.
TEST(WorkbookFile, OnlyTheRunsOwnWorkbookIsReplaced) {
  test::TempDir dir;
  const fs::path journal = dir.path() / "journal.csv";
  WriteJournal(journal, {Fields("1", "one", "")});
  const fs::path book = dir.path() / "list.xlsx";
  const ProgramFolder folder(dir.path() / "home");
  const WorkbookResult first = PutWorkbook(folder, kUnnoted, journal, book);
  ASSERT_TRUE(first.Ok());
  const FileStamp stamp = first.written;
  EXPECT_EQ(WorkbookNameProblem(book, stamp, false), "");
  EXPECT_EQ(WorkbookNameProblem(book, std::nullopt, false), "");

  { std::ofstream(book, std::ios::app) << "saved again"; }
  EXPECT_NE(WorkbookNameProblem(book, stamp, false).find("書き換えられています"),
            std::string::npos);
  const WorkbookResult again = PutWorkbook(folder, kUnnoted, journal, book, stamp);
  EXPECT_EQ(again.fault, WorkbookFault::kNotTheRuns);
  EXPECT_NE(again.problem.find("保存し直した"), std::string::npos) << again.problem;

  // New files made while the book is still there: no inode of it is reused.
  const fs::path other = dir.path() / "other.xlsx", victim = dir.path() / "victim.txt";
  { std::ofstream(other) << "another"; }
  { std::ofstream(victim) << "9 bytes!!"; }
  fs::rename(other, book);
  EXPECT_NE(WorkbookNameProblem(book, stamp, false).find("別のファイルです"), std::string::npos);
  EXPECT_EQ(WorkbookNameProblem(book, stamp, true), "");  // a start that never placed it

  fs::remove(book);
  fs::create_symlink(victim, book);
  const WorkbookResult linked = PutWorkbook(folder, kUnnoted, journal, book, stamp);
  EXPECT_EQ(linked.fault, WorkbookFault::kNotTheRuns);
  EXPECT_NE(linked.problem.find("リンク"), std::string::npos) << linked.problem;
  EXPECT_EQ(Bytes(victim), "9 bytes!!");

  fs::remove(book);
  EXPECT_TRUE(PutWorkbook(folder, kUnnoted, journal, book, stamp).Ok());  // nothing there
}

}  // namespace
}  // namespace zlv
