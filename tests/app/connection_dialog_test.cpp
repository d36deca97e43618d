// 接続先の設定: its fields judged as a run judges them, its check against a real server, its
// writing of db/zlv.ini, and how the window reaches it.
#include "app/connection_dialog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>

#include "common/cp932.h"
#include "common/settings.h"
#include "https_test_server.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

enum Field { kPortal, kLookup, kSite, kCa };

// Presses 接続を確認 and lets the window's thread work until the check has ended.
void ClickAndAwaitCheck(Unizelvino::ConnectionDialog& dialog) {
  QSignalSpy finished(&dialog, &Unizelvino::ConnectionDialog::checkFinished);
  dialog.btnCheck->click();
  ASSERT_TRUE(finished.count() > 0 || finished.wait(60 * 1000)) << "hang guard";
}

TEST(ConnectionDialog, FieldsAreJudgedAsTheRunJudgesThemAndBlockTheSave) {
  TempDir home;
  fs::create_directories(home / "db");
  WriteFile(home / "ca.pem", "not a certificate\n");
  // Judged as the user types: a FIFO named there must not hold the window.
  ASSERT_EQ(::mkfifo((home / "fifo").c_str(), 0600), 0);
  const std::string file = SettingsPath(home.path()).string();
  struct Row {
    const char* name;
    std::array<std::string, 4> values;
    std::vector<Field> refused;
  };
  const Row rows[] = {
      {"all given",
       {"https://portal.example", "https://zip.example:8443", "https://site.example", ""},
       {}},
      {"only the portal", {"https://portal.example", "", "", ""}, {}},
      {"a root with a path and a slash", {"https://portal.example/base/", "", "", ""}, {}},
      {"plain http", {"http://portal.example", "http://zip.example", "", ""}, {kPortal, kLookup}},
      {"no portal", {"", "https://zip.example", "", ""}, {kPortal}},
      {"a query", {"https://portal.example", "", "https://site.example/?a=1", ""}, {kSite}},
      {"a missing certificate file",
       {"https://portal.example", "", "", (home / "none.pem").string()},
       {kCa}},
      {"a file that is no certificate",
       {"https://portal.example", "", "", (home / "ca.pem").string()},
       {kCa}},
      {"a FIFO as the certificate file",
       {"https://portal.example", "", "", (home / "fifo").string()},
       {kCa}},
      {"a root past 2048 bytes",
       {"https://portal.example/" + std::string(2026, 'a'), "", "", ""},
       {kPortal}},
  };
  Unizelvino::ConnectionDialog dialog(home.path(), QString());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int i = 0; i < 4; ++i) dialog.edits[i]->setText(QString::fromStdString(row.values[i]));
    for (int i = 0; i < 4; ++i) {
      const QString problem = dialog.problems[i]->property("problem").toString();
      const bool refused = std::find(row.refused.begin(), row.refused.end(),
                                     static_cast<Field>(i)) != row.refused.end();
      EXPECT_EQ(!problem.isEmpty(), refused) << i << " " << problem.toStdString();
      // One message at a time: the first refused field's; the fields keep their places.
      const bool first = !row.refused.empty() && row.refused.front() == static_cast<Field>(i);
      EXPECT_EQ(dialog.problems[i]->text(), first ? problem : QString()) << i;
      if (refused) {
        EXPECT_TRUE(problem.contains(QString::fromStdString(file))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(dialog.edits[i]->accessibleName())) << problem.toStdString();
      }
    }
    EXPECT_EQ(dialog.btnSave->isEnabled(), row.refused.empty());
    EXPECT_FALSE(dialog.Save() && !row.refused.empty());
  }
}

// The message the dialog opens with is the only one until the user changes a value; then the
// first field's own message shows, and the fields do not move when it comes or goes.
TEST(ConnectionDialog, OneMessageAtATimeAndTheFieldsStayPut) {
  TempDir home;
  Unizelvino::ConnectionDialog dialog(
      home.path(), QStringLiteral("取得を始める前に、配達ポータルのアドレスを設定してください。"));
  dialog.show();
  auto* banner = dialog.findChild<QLabel*>(QStringLiteral("problem"));
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->isVisible());
  for (QLabel* problem : dialog.problems) EXPECT_EQ(problem->text(), QString());
  const auto distance = [&] {
    QApplication::processEvents();
    return dialog.edits[3]->geometry().top() - dialog.edits[0]->geometry().top();
  };
  QApplication::processEvents();
  const int firstFieldTop = dialog.edits[0]->geometry().top();

  dialog.edits[1]->setText(QStringLiteral("https://zip.example"));
  EXPECT_FALSE(banner->isVisible());
  // The opening message's going does not pull the fields up under the mouse either.
  QApplication::processEvents();
  EXPECT_EQ(dialog.edits[0]->geometry().top(), firstFieldTop);
  EXPECT_TRUE(dialog.problems[0]->text().contains(QStringLiteral("PortalRoot")));
  const int withMessage = distance();
  dialog.edits[0]->setText(QStringLiteral("https://portal.example"));
  EXPECT_EQ(dialog.problems[0]->text(), QString());
  EXPECT_EQ(distance(), withMessage);
}

// The save writes the four [Network] keys in place; every other byte of the file stays, the
// user's comments, other keys and sections, CRLF line ends and code page 932 text included.
// A button that opens something more says so with the Japanese ellipsis, as the window's 設定…
// does; three ASCII dots read as a foreign text.
TEST(ConnectionDialog, ButtonsEndWithTheJapaneseEllipsis) {
  TempDir home;
  Unizelvino::ConnectionDialog dialog(home.path(), QString());
  for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
    EXPECT_FALSE(button->text().contains(QStringLiteral("..."))) << button->text().toStdString();
}

TEST(ConnectionDialog, SavingWritesTheKeysAndKeepsEveryOtherLine) {
  TempDir home;
  const fs::path file = home / "db/zlv.ini";
  const std::string comment = Sjis(";配達ポータルの接続先");
  WriteFile(file,
            "[Config]\r\nSave=1\r\n\r\n[Network]\r\n" + comment +
                "\r\nPortalRoot=\r\nPauseScale=50\r\nCaFile=\r\n\r\n[Output]\r\nFormat=xlsx\r\n");
  Unizelvino::ConnectionDialog dialog(home.path(), QString());
  EXPECT_EQ(dialog.edits[kPortal]->text(), QString());
  dialog.edits[kPortal]->setText(QStringLiteral(" https://portal.example "));
  dialog.edits[kSite]->setText(QStringLiteral("https://site.example/base"));
  ASSERT_TRUE(dialog.Save());
  EXPECT_EQ(ReadFile(file),
            "[Config]\r\nSave=1\r\n\r\n[Network]\r\n" + comment +
                "\r\nPortalRoot=https://portal.example\r\nPauseScale=50\r\nCaFile=\r\n"
                "PostalLookupRoot=\r\nPostalSiteRoot=https://site.example/base\r\n"
                "\r\n[Output]\r\nFormat=xlsx\r\n");
  const NetworkSettingsResult loaded = LoadNetworkSettings(home.path());
  EXPECT_EQ(loaded.runError, "");
  EXPECT_EQ(loaded.settings.portalRoot, "https://portal.example");

  // Opened again, it shows what the file now says.
  Unizelvino::ConnectionDialog again(home.path(), QStringLiteral("why"));
  EXPECT_EQ(again.edits[kSite]->text(), QStringLiteral("https://site.example/base"));
  EXPECT_EQ(again.findChild<QLabel*>(QStringLiteral("problem"))->text(), QStringLiteral("why"));
}

// The check asks each given root over verified TLS: the simulator answers (whatever its status),
// a port where nothing listens gives the failure's sentence, and a root left empty is not asked.
TEST(ConnectionDialog, TheCheckTellsWhichServiceAnswered) {
  TempDir home;
  SimProcess sim(SimOptions{home / "sim", {}, {}, {}});
  Unizelvino::ConnectionDialog dialog(home.path(), QString());
  dialog.show();
  dialog.edits[kPortal]->setText(QString::fromStdString(sim.root() + "/"));
  dialog.edits[kLookup]->setText(QStringLiteral("https://127.0.0.1:%1").arg(ClosedPort()));
  dialog.edits[kCa]->setText(QString::fromStdString(sim.caFile().string()));
  ASSERT_TRUE(dialog.btnCheck->isEnabled());
  QApplication::processEvents();
  const int lastFieldTop = dialog.edits[kCa]->geometry().top();
  ClickAndAwaitCheck(dialog);
  EXPECT_TRUE(dialog.answers[kPortal]->text().startsWith(QStringLiteral("応答あり（HTTP ")))
      << dialog.answers[kPortal]->text().toStdString();
  QLabel* refused = dialog.answers[kLookup];
  // What failed, then what to check.
  EXPECT_EQ(refused->text(),
            QStringLiteral("接続先に接続できませんでした。アドレスとポート番号が正しいか、"
                           "ネットワークにつながっているかを確かめてください"));
  EXPECT_EQ(dialog.answers[kSite]->text(), QString());
  EXPECT_TRUE(dialog.btnCheck->isEnabled());
  // The sentence in Japanese, the library's English in its tooltip; the whole sentence readable
  // under its field, and no field moved for it.
  EXPECT_FALSE(refused->text().contains(QStringLiteral("connect"), Qt::CaseInsensitive))
      << refused->text().toStdString();
  EXPECT_TRUE(refused->toolTip().contains(QStringLiteral("connect"), Qt::CaseInsensitive))
      << refused->toolTip().toStdString();
  QApplication::processEvents();
  EXPECT_GE(refused->geometry().top(), dialog.edits[kLookup]->geometry().bottom());
  EXPECT_GE(refused->width(), dialog.edits[kLookup]->width());
  EXPECT_GE(refused->height(), refused->heightForWidth(refused->width()));
  EXPECT_EQ(dialog.edits[kCa]->geometry().top(), lastFieldTop);
  // The answer was about the value asked: a changed value drops it.
  dialog.edits[kLookup]->setText(QStringLiteral("https://zip.example"));
  EXPECT_EQ(refused->text(), QString());
  EXPECT_EQ(refused->toolTip(), QString());
  dialog.edits[kLookup]->clear();

  // A certificate file under a Japanese name is saved as the run opens it.
  const fs::path japaneseCa = home / "証明書.pem";
  fs::copy_file(sim.caFile(), japaneseCa);
  dialog.edits[kCa]->setText(QString::fromStdString(japaneseCa.string()));
  ASSERT_TRUE(dialog.Save());
  EXPECT_EQ(LoadNetworkSettings(home.path()).settings.caFile, japaneseCa.string());

  // Without the simulator's CA the same server is refused: the check verifies the certificate.
  // It points to the field that fixes it.
  dialog.edits[kCa]->clear();
  ClickAndAwaitCheck(dialog);
  EXPECT_FALSE(dialog.answers[kPortal]->text().startsWith(QStringLiteral("応答あり")))
      << dialog.answers[kPortal]->text().toStdString();
  EXPECT_TRUE(dialog.answers[kPortal]->text().contains(QStringLiteral("証明書ファイル")))
      << dialog.answers[kPortal]->text().toStdString();
}

// The check's requests leave the window's thread free: while a server takes its time, the event
// loop goes on, the button waits disabled with 確認中…, and a second press starts nothing.
// Closing the dialog cancels the request in progress; destroying it mid-check is safe.
TEST(ConnectionDialog, TheCheckRunsBesideTheEventLoopAndEndsWithTheDialog) {
  TempDir home;
  HttpsTestServer slow;
  slow.RouteEndless("/", "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n", "x",
                    std::chrono::milliseconds(20));
  const auto startCheck = [&](Unizelvino::ConnectionDialog& dialog) {
    dialog.edits[kPortal]->setText(QString::fromStdString(slow.root()));
    dialog.edits[kCa]->setText(QString::fromStdString(slow.caFile().string()));
    const std::size_t asked = slow.requests().size();
    dialog.btnCheck->click();
    EXPECT_TRUE(dialog.Checking());
    EXPECT_FALSE(dialog.btnCheck->isEnabled());
    EXPECT_EQ(dialog.btnCheck->text(), QStringLiteral("確認中…"));
    EXPECT_EQ(dialog.answers[kPortal]->text(), QStringLiteral("確認中…"));
    // The server has the request, and the window's timers still fire while it is out.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);
    const QDeadlineTimer hangGuard(60 * 1000);
    while ((slow.requests().size() == asked || ticks < 3) && !hangGuard.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(slow.requests().size(), asked + 1);
    EXPECT_TRUE(dialog.Checking()) << "the check ended before the window's loop ran";
    dialog.btnCheck->click();
    dialog.CheckConnections();
  };

  Unizelvino::ConnectionDialog closed(home.path(), QString());
  closed.show();
  startCheck(closed);
  QSignalSpy finished(&closed, &Unizelvino::ConnectionDialog::checkFinished);
  closed.reject();
  ASSERT_TRUE(finished.wait(60 * 1000)) << "hang guard";
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(closed.answers[kPortal]->text().startsWith(QStringLiteral("応答あり")));
  EXPECT_TRUE(closed.btnCheck->isEnabled());
  EXPECT_EQ(slow.requests().size(), 1u) << "a second press while checking asked again";

  auto destroyed = std::make_unique<Unizelvino::ConnectionDialog>(home.path(), QString());
  destroyed->show();
  startCheck(*destroyed);
  destroyed.reset();
  // Whatever the check still had to say is dropped with the dialog.
  QCoreApplication::processEvents();
}

class ConnectionWindowTest : public WindowTest {
 protected:
  void SetUp() override { InstallDatabase(); }
};

// While the portal is not set, the idle window says so in the status line's place, and its link
// opens the dialog; once it is set, the status line is back.
TEST_F(ConnectionWindowTest, AWindowWithoutThePortalShowsTheWayToTheSettings) {
  WriteNetwork("PortalRoot", "");
  auto& w = Open();
  EXPECT_TRUE(w.lblGuide->isVisible());
  EXPECT_FALSE(w.lblStatus->isVisible());
  EXPECT_TRUE(w.lblGuide->text().startsWith(QStringLiteral("はじめに接続先を設定してください")));
  prompts->ClearLog();
  prompts->whileConnectionOpen = [](const std::filesystem::path& folder) {
    return WriteIniValue(SettingsPath(folder), "Network", "PortalRoot", "https://portal.example");
  };
  emit w.lblGuide->linkActivated(QStringLiteral("settings"));
  EXPECT_EQ(prompts->Kinds(), "connection");
  EXPECT_FALSE(w.lblGuide->isVisible());
  EXPECT_TRUE(w.lblStatus->isVisible());
}

// The labelled button and Ctrl+, open the dialog; neither moves a control.
TEST_F(ConnectionWindowTest, TheButtonAndTheShortcutOpenTheDialog) {
  auto& w = Open();
  EXPECT_EQ(w.img01->geometry(), QRect(184, 282, 17, 17));
  EXPECT_EQ(w.btnConnection->text(), QStringLiteral("設定…"));
  EXPECT_FALSE(w.btnConnection->geometry().intersects(w.img01->geometry()));
  EXPECT_FALSE(w.btnConnection->geometry().intersects(w.clstCtgr->geometry()));
  EXPECT_TRUE(w.btnConnection->toolTip().contains(QStringLiteral("接続先の設定")));
  prompts->ClearLog();
  w.btnConnection->click();
  QTest::keyClick(&w, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(prompts->Kinds(), "connection connection");
  EXPECT_EQ(prompts->Log()[0].text, QString());
}

// The first start writes every [Network] key with its comment; the next start changes nothing.
TEST_F(ConnectionWindowTest, TheFirstStartWritesTheNetworkKeysOnce) {
  Open();
  const std::string first = ReadFile(Settings());
  for (const char* key :
       {"PortalRoot", "PostalLookupRoot", "PostalSiteRoot", "CaFile", "PauseScale", "StallSeconds",
        "RequestSeconds", "MaxPageKB", "MaxFailuresInARow", "Retries", "RetryMaxSeconds"}) {
    EXPECT_TRUE(FindIniValue(first, "Network", key).has_value()) << key;
  }
  EXPECT_NE(first.find("\r\n;"), std::string::npos);
  Reopen();
  EXPECT_EQ(ReadFile(Settings()), first);
}

}  // namespace
}  // namespace zlv::test
