// Runs against a simulator that answers with hostile bytes on purpose: each answer costs only
// its own request, with the cause named, and the file holds whole records of plain text.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "common/cp932.h"
#include "common/settings.h"

namespace zlv::test {
namespace {

const sim::Selection kWard{{}, 13, {"千代田区"}, {-1}};

class CliHostileAnswers : public CliFixture {
 protected:
  // Every line of the file is a whole record whose values no spreadsheet evaluates.
  void ExpectWholeRecordsOfText() {
    const std::string file = ReadFile(OutFile());
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
    EXPECT_EQ(file.find('\0'), std::string::npos);
    for (const std::string& record : Records()) {
      const std::vector<std::string> values = ValuesOf(record);
      ASSERT_EQ(values.size(), 20u) << cp932::ToUtf8(record);
      for (const std::string& value : values)
        EXPECT_EQ(std::string("=+-@").find(value.empty() ? 'x' : value[0]), std::string::npos)
            << cp932::ToUtf8(value);
    }
  }
  bool AnyRequestTo(const std::string& hostLine) {
    for (const LoggedRequest& request : ReadRequestLog(Sim().logFile()))
      for (const std::string& line : request.headerLines)
        if (line == hostLine) return true;
    return false;
  }
};

// Each hostile answer fails its request alone; the run goes on and names the cause at the end.
TEST_F(CliHostileAnswers, AHostileAnswerCostsOnlyItsRequestAndIsNamed) {
  const struct {
    const char* faults;
    const char* unread;  // the unread-pages line at the end
  } cases[] = {
      {"path=/search/delivery/:huge8*1",
       "読み込めなかったページが 1 件ありました（店舗一覧 1 件）。最後の原因: "
       "応答が大きすぎます（上限 "
       "4096 KB"},
      {"path=/shopDetail/:endless*1",
       "読み込めなかったページが 1 件ありました（店舗詳細 1 件）。最後の原因: "
       "応答が大きすぎます（上限 "
       "4096 KB"},
      {"path=/search/delivery/:drip*1",
       "読み込めなかったページが 1 件ありました（店舗一覧 1 件）。最後の原因: "
       "接続先の応答が時間内に届きませんでした（"},
      {"path=/search/delivery/:offsite*1",
       "読み込めなかったページが 1 件ありました（店舗一覧 1 件）。最後の原因: "
       "別の接続先への転送には従いません（https://localhost:"},
      {"path=/addr/:offsite307*1",
       "読み込めなかったページが 1 件ありました（住所の問い合わせ 1 件）。最後の原因: "
       "別の接続先への転送には従いません（https://localhost:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    StartSim(c.faults);
    // Not asked again: the failed request itself is what the user is told of.
    ASSERT_TRUE(WriteIniValues(SettingsPath(Home()), "Network",
                               {{"RequestSeconds", "2"}, {"Retries", "0"}}));
    const CliResult r = Run(kChiyoda);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(c.unread), std::string::npos) << r.err;
    EXPECT_FALSE(
        AnyRequestTo("Host: localhost:" + Sim().root().substr(Sim().root().rfind(':') + 1)));
    ExpectWholeRecordsOfText();
    EXPECT_FALSE(std::filesystem::exists(Home() / "db" / "tmp.dat.part"));
  }
}

// NUL bytes in every detail page change nothing: the file is exactly the truth's.
TEST_F(CliHostileAnswers, NulBytesAreDroppedAsPagesAreRead) {
  StartSim("path=/shopDetail/:nul");
  const CliResult r = Run(kChiyoda);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadFile(OutFile()) == TruthCsv(kWard)) << "the file differs from the truth";
}

// Formula text in names and texts is written behind an apostrophe, never as a live formula.
TEST_F(CliHostileAnswers, FormulaTextIsWrittenAsText) {
  StartSim("path=/search/delivery/:formula;path=/shopDetail/:formula");
  const CliResult r = Run(kChiyoda);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ExpectWholeRecordsOfText();
  int neutralised = 0;
  for (const std::string& record : Records())
    for (const std::string& value : ValuesOf(record))
      neutralised += value.rfind("'=HYPERLINK(", 0) == 0 || value.rfind("'+cmd|", 0) == 0 ||
                     value.rfind("'@SUM(", 0) == 0 || value.rfind("'-2+3", 0) == 0;
  EXPECT_GT(neutralised, 10);
}

}  // namespace
}  // namespace zlv::test
