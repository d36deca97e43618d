// The three output formats: the same records in each; a workbook run keeps its records in a
// journal until its workbook is in place, at every end (finished, cancelled, failed, killed and
// resumed, dropped).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "cli_fixture.h"
#include "common/cp932.h"
#include "common/program_files.h"
#include "common/settings.h"
#include "output/csv_file.h"
#include "output/csv_records.h"
#include "sim/reference_data.h"
#include "sim/truth.h"
#include "xlsx_cells.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kSelection = {"--pref", "13", "--cities", "千代田区,中央区",
                                             "--all-genres"};

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines of a CSV file, CR LF removed.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The rows a workbook of the UTF-8 CSV file's lines must hold: the same text, the formula guard
// taken off (a text cell is never evaluated).
std::vector<std::vector<std::string>> RowsOfCsv(const std::string& bytes) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(bytes.substr(3))) {
    std::vector<std::string> row;
    for (const std::string& value : SplitCsvLine(line)) {
      const std::string& text = value;
      row.push_back(rows.empty() ? text : WithoutFormulaGuard(text));
    }
    while (!row.empty() && row.back().empty()) row.pop_back();  // empty cells are not written
    rows.push_back(row);
  }
  return rows;
}

class CliFormats : public CliFixture {
 protected:
  std::vector<std::string> ArgsFor(const fs::path& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"run", "--home", Home().string(), "--out", out.string()};
    args.insert(args.end(), kSelection.begin(), kSelection.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  fs::path Journal() const { return ProgramFolder(Home()).Journal(); }
  std::size_t JournalRecords() const {
    const std::vector<std::string> lines = Lines(Bytes(Journal()));
    return lines.empty() ? 0 : lines.size() - 1;
  }
  CliResult Resume() { return RunCli({"run", "--resume", "--home", Home().string()}); }
  void WaitForJournalRecords(std::size_t count) {
    for (int i = 0; i < 3000 && JournalRecords() < count; ++i) usleep(20000);
    ASSERT_GE(JournalRecords(), count);
  }
};

// One selection in each format: the UTF-8 file holds the same records as the Shift_JIS file,
// behind a byte-order mark, with the page's own text; the workbook holds the UTF-8 file's
// records as text cells (formula text included, without the guard), its header bold and
// frozen, an autofilter, the detail page a link. The workbook run leaves no journal and nothing
// to resume.
TEST_F(CliFormats, EveryFormatHoldsTheSameRecords) {
  StartSim("path=/search/delivery/:formula;path=/shopDetail/:formula");
  const fs::path sjis = OutFile(), utf8 = OutFile().parent_path() / "utf8.csv",
                 book = OutFile().parent_path() / "list.xlsx";
  ASSERT_EQ(RunCli(ArgsFor(sjis)).exitCode, 0);
  ASSERT_EQ(RunCli(ArgsFor(utf8, {"--format", "csv-utf8"})).exitCode, 0);
  const CliResult workbook = RunCli(ArgsFor(book));  // the name asks for a workbook
  ASSERT_EQ(workbook.exitCode, 0) << workbook.err;
  EXPECT_NE(workbook.err.find("件を " + book.string() + " に書き込みました"), std::string::npos);

  const std::string csv = Bytes(sjis);
  ASSERT_GT(Lines(csv).size(), 10u);
  ASSERT_NE(csv.find("'=HYPERLINK("), std::string::npos);  // the guard is there to take off
  const std::string utf8Bytes = Bytes(utf8);
  ASSERT_EQ(utf8Bytes.rfind("\xEF\xBB\xBF" + cp932::ToUtf8(CsvHeaderLine()) + "\r\n", 0), 0u);
  EXPECT_EQ(Lines(utf8Bytes).size(), Lines(csv).size());
  ASSERT_NE(utf8Bytes.find("'=HYPERLINK("), std::string::npos);
  const std::vector<std::vector<std::string>> rows = XlsxRows(book);
  EXPECT_EQ(rows, RowsOfCsv(utf8Bytes));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().size(), 20u);

  const std::string sheet = XlsxPart(book, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
                       "state=\"frozen\"/>"),
            std::string::npos);
  EXPECT_NE(sheet.find("<autoFilter ref=\"A1:T" + std::to_string(rows.size()) + "\"/>"),
            std::string::npos);
  EXPECT_NE(sheet.find("<hyperlink ref=\"T2\""), std::string::npos);
  EXPECT_EQ(sheet.find("<f>"), std::string::npos);  // no formula anywhere
  EXPECT_NE(XlsxPart(book, "xl/styles.xml").find("<b/>"), std::string::npos);

  EXPECT_FALSE(fs::exists(Journal()));
  EXPECT_EQ(Resume().exitCode, 2);
}

// The simulator's texts that only the formats keeping the page's own text hold as they are: the
// table's cases and the short addresses.
const char* const kOwnTexts[] = {"\"<重要>配達エリア",
                                 "\"<お知らせ>",
                                 "Café",
                                 "🍜",
                                 "🎉",
                                 "\"'=1+1",
                                 "改行&#10;空&#0;代&#xD800;超&#x110000;不明&foo;です",
                                 "♡ 한국어",
                                 "𠮷",
                                 "\uE000",
                                 "\"\"A\"\" ",
                                 "\"北区é12\"",
                                 "\"東京都♡123\""};

// The formats that keep the page's own text, against the truth stated from the simulator's own
// model: the UTF-8 file byte for byte, the workbook cell for cell (the Shift_JIS file's truth,
// with "?" and the references as they stay, is CliRun's). The run covers the fewest cities of
// Tokyo whose shops carry every one of those texts, chosen from the model: the whole prefecture
// would take ten times as long and prove nothing more.
TEST_F(CliFormats, TheUtf8FormatsHoldThePagesOwnText) {
  StartSim();
  std::vector<std::string> cities;
  std::set<std::string> missing(std::begin(kOwnTexts), std::end(kOwnTexts));
  for (const sim::City& city : TruthWorld().data().cities()) {
    if (city.areaKey != 13 || missing.empty()) continue;
    const std::string csv = sim::ExpectedUtf8Csv(Truth({{}, 13, {city.name}, {-1}}));
    const std::size_t before = missing.size();
    std::erase_if(missing, [&](const std::string& text) { return csv.find(text) != csv.npos; });
    if (missing.size() < before) cities.push_back(city.name);
  }
  ASSERT_TRUE(missing.empty()) << *missing.begin();
  std::string cityList;
  for (const std::string& city : cities) cityList += (cityList.empty() ? "" : ",") + city;

  const fs::path dir = OutFile().parent_path();
  const auto run = [&](const fs::path& out, std::vector<std::string> extra) {
    std::vector<std::string> all = {"run",    "--home", Home().string(), "--out",  out.string(),
                                    "--pref", "13",     "--cities",      cityList, "--all-genres"};
    all.insert(all.end(), extra.begin(), extra.end());
    const CliResult r = RunCli(all);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  };
  run(dir / "utf8.csv", {"--format", "csv-utf8"});
  run(dir / "list.xlsx", {});
  const std::vector<sim::ShopRecord> truth = Truth({{}, 13, cities, {-1}});
  ASSERT_GT(truth.size(), 20u);
  const std::string utf8 = Bytes(dir / "utf8.csv");
  EXPECT_EQ(utf8, sim::ExpectedUtf8Csv(truth));
  EXPECT_EQ(XlsxRows(dir / "list.xlsx"), RowsOfCsv(sim::ExpectedUtf8Csv(truth)));
  for (const char* text : kOwnTexts) EXPECT_NE(utf8.find(text), std::string::npos) << text;
}

// A workbook run killed mid-run keeps its journal and record; --resume finishes it, and the
// workbook holds the rows an uninterrupted run writes. A UTF-8 file killed and resumed is the
// file an uninterrupted run writes, byte for byte.
TEST_F(CliFormats, AKilledRunResumesToTheSameFile) {
  StartSim();
  const fs::path dir = OutFile().parent_path();
  ASSERT_EQ(RunCli(ArgsFor(dir / "whole.xlsx")).exitCode, 0);
  ASSERT_EQ(RunCli(ArgsFor(dir / "whole.csv", {"--format", "csv-utf8"})).exitCode, 0);

  for (const bool workbook : {true, false}) {
    const fs::path killed = dir / (workbook ? "killed.xlsx" : "killed.csv");
    const fs::path written = workbook ? Journal() : killed;
    ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "3"));
    {
      CliProcess cli(workbook ? ArgsFor(killed) : ArgsFor(killed, {"--format", "csv-utf8"}));
      for (int i = 0; i < 3000 && Lines(Bytes(written)).size() < 6; ++i) usleep(20000);
      ASSERT_GE(Lines(Bytes(written)).size(), 6u);
      cli.Signal(SIGKILL);
      cli.Wait();
    }
    if (workbook) {
      EXPECT_EQ(XlsxRows(killed).size(), 1u);  // the header alone until the end
    }
    ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "0"));
    const CliResult resumed = Resume();
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_NE(resumed.err.find(killed.string()), std::string::npos) << resumed.err;
    if (workbook) {
      EXPECT_EQ(XlsxRows(killed), XlsxRows(dir / "whole.xlsx"));
    } else {
      EXPECT_EQ(Bytes(killed), Bytes(dir / "whole.csv"));
    }
    EXPECT_FALSE(fs::exists(Journal()));
    EXPECT_EQ(Resume().exitCode, 2);
  }
}

// A cancel and a failure each write the workbook of the records so far and keep the journal
// and the record for a resume. Dropping a killed run, and replacing one with a new run, write
// its workbook from the journal first.
TEST_F(CliFormats, EveryEndOfAWorkbookRunLeavesItsWorkbook) {
  StartSim();
  const fs::path book = OutFile().parent_path() / "list.xlsx";
  ASSERT_TRUE(WriteIniValues(SettingsPath(Home()), "Network",
                             {{"PauseScale", "3"}, {"MaxFailuresInARow", "3"}}));
  {
    CliProcess cli(ArgsFor(book));
    WaitForJournalRecords(3);
    cli.Signal(SIGINT);
    const CliResult cancelled = cli.Wait();
    ASSERT_EQ(cancelled.exitCode, 130) << cancelled.err;
    EXPECT_NE(cancelled.err.find("zelvino-cli run --resume"), std::string::npos);
  }
  ASSERT_TRUE(fs::exists(Journal()));
  EXPECT_EQ(XlsxRows(book), RowsOfCsv(Bytes(Journal())));

  {
    CliProcess cli({"run", "--resume", "--home", Home().string()});
    const std::size_t before = JournalRecords();
    WaitForJournalRecords(before + 2);
    Sim().Stop();
    const CliResult failed = cli.Wait();
    ASSERT_EQ(failed.exitCode, 3) << failed.err;
  }
  ASSERT_TRUE(fs::exists(Journal()));
  EXPECT_EQ(XlsxRows(book), RowsOfCsv(Bytes(Journal())));

  ASSERT_EQ(RunCli({"run", "--discard", "--home", Home().string()}).exitCode, 0);
  EXPECT_FALSE(fs::exists(Journal()));

  StartSim();
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "3"));
  for (const bool replace : {false, true}) {
    {
      CliProcess cli(ArgsFor(book));
      WaitForJournalRecords(4);
      cli.Signal(SIGKILL);
      cli.Wait();
    }
    ASSERT_EQ(XlsxRows(book).size(), 1u);
    const std::vector<std::vector<std::string>> journalRows = RowsOfCsv(Bytes(Journal()));
    if (replace) {
      ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "0"));
      const fs::path next = OutFile().parent_path() / "next.csv";
      const CliResult started = RunCli(ArgsFor(next));
      ASSERT_EQ(started.exitCode, 0) << started.err;
      EXPECT_NE(started.err.find("置き換えました"), std::string::npos) << started.err;
    } else {
      const CliResult dropped = RunCli({"run", "--discard", "--home", Home().string()});
      ASSERT_EQ(dropped.exitCode, 0) << dropped.err;
    }
    EXPECT_EQ(XlsxRows(book), journalRows) << "replace " << replace;
    EXPECT_FALSE(fs::exists(Journal()));
  }
}

}  // namespace
}  // namespace zlv::test
