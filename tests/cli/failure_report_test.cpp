// What a run says when its requests fail: every request failed is an error naming the cause
// (exit 3), never "nothing found"; a certificate file that cannot serve stops the run before
// its first request; pages that could not be read are counted after a normal end.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "common/settings.h"
#include "https_test_server.h"

namespace zlv::test {
namespace {

const std::vector<std::string> kIsland = {"--pref", "13", "--cities", "青ヶ島村", "--all-genres"};

class CliFailureReport : public CliFixture {
 protected:
  void PointPortalAt(const std::string& root, const std::filesystem::path& caFile) {
    ASSERT_TRUE(WriteIniValues(SettingsPath(Home()), "Network",
                               {{"PortalRoot", root},
                                {"PostalLookupRoot", ""},
                                {"CaFile", caFile.string()},
                                {"PauseScale", "0"}}));
  }
};

TEST_F(CliFailureReport, ARunInWhichEveryRequestFailedIsAnErrorThatSaysWhy) {
  HttpsTestServer otherHost("DNS:other.example");
  HttpsTestServer looping;
  looping.Route("/addr/search_zip_api", [&](const sim::HttpRequest&) {
    return RawResponse(302, "", {"Location: " + looping.root() + "/addr/search_zip_api"});
  });
  const struct {
    const char* name;
    std::string root;
    std::filesystem::path caFile;
    const char* cause;
  } cases[] = {
      {"closed port", "https://127.0.0.1:1", looping.caFile(), "接続先に接続できませんでした（"},
      {"certificate for another host", otherHost.root(), otherHost.caFile(),
       "接続先の証明書を確認できませんでした（"},
      {"redirect loop", looping.root(), looping.caFile(), "転送（リダイレクト）が多すぎます（"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PointPortalAt(c.root, c.caFile);
    const CliResult r = Run(kIsland);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("zelvino-cli run: サーバーからページを 1 件も読み込めませんでした"
                         "（要求 1 件がすべて失敗）。最後の原因: " +
                         std::string(c.cause)),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("条件に該当する"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(otherHost.requests().empty());
  EXPECT_EQ(looping.requests().size(), 11u);  // the first and ten redirects
}

TEST_F(CliFailureReport, ACertificateFileThatCannotServeStopsTheRunBeforeAnyRequest) {
  StartSim();
  const std::filesystem::path text = Home() / "notes.txt";
  WriteFile(text, "no certificate here\n");
  const struct {
    std::filesystem::path caFile;
    std::string why;
  } cases[] = {{Home() / "missing.pem", " が見つかりません。"},
               {text, " を使えません: 証明書が含まれていません"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caFile);
    ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "CaFile", c.caFile.string()));
    const CliResult r = Run(kIsland);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // The setting with its file, then the certificate file and why it cannot serve.
    EXPECT_NE(r.err.find(SettingsPath(Home()).string() + " の [Network] CaFile: 証明書ファイル " +
                         c.caFile.string() + c.why),
              std::string::npos)
        << r.err;
  }
  EXPECT_TRUE(ReadRequestLog(Sim().logFile()).empty());
}

}  // namespace
}  // namespace zlv::test
