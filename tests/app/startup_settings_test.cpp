// Start-up (with and without the settings file, with one too large to read, without or with a
// damaged database), the controls as first shown, and the settings file written at the end and
// read back.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "common/cp932.h"
#include "common/settings.h"
#include "fixture_db.h"
#include "store/program_folder.h"
#include "store/store.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

const std::string kDatabaseTitle = "データベースエラー";

QWidget* NextTabStop(QWidget* from) {
  QWidget* next = from->nextInFocusChain();
  while (next != from && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  return next;
}

int TokyoCityCount() {
  Store store(BuiltReferenceDb());
  return static_cast<int>(store.CityList(13).size());
}

// The window can be made larger (never smaller than designed): the lists grow, the rows below
// them move down, and the size is kept in [Window] Size for the next start, fitted to the screen.
TEST_F(WindowTest, TheWindowGrowsItsListsAndKeepsItsSize) {
  InstallDatabase();
  {
    auto& w = Open();
    w.resize(617, 491);
    EXPECT_EQ(w.clstArea->geometry(), QRect(6, 34, 300, 344));
    EXPECT_EQ(w.clstCtgr->geometry(), QRect(312, 34, 300, 424));
    EXPECT_EQ(w.btnAction->geometry(), QRect(6, 401, 99, 28));
    EXPECT_EQ(w.btnCancel->geometry(), QRect(6, 429, 200, 28));
    EXPECT_EQ(w.prgBar->geometry(), QRect(0, 475, 617, 16));
    EXPECT_EQ(w.lblStatus->geometry().right() + 1, 612);
    w.close();
  }
  EXPECT_EQ(ReadIniValue(SettingsPath(home.path()), "Window", "Size"), "617x491");
  window.reset();
  EXPECT_EQ(Open().size(), QSize(617, 491));

  const struct {
    const char* kept;
    QSize opened;
  } cases[] = {{"100x100", {417, 391}}, {"99999x99999", {}}, {"wide", {417, 391}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    window.reset();
    ASSERT_TRUE(WriteIniValue(SettingsPath(home.path()), "Window", "Size", c.kept));
    auto& w = Open();
    const QSize screen = w.screen()->availableGeometry().size();
    EXPECT_EQ(w.size(), c.opened.isValid() ? c.opened : screen.expandedTo({417, 391}));
  }
}

TEST_F(WindowTest, FirstStartShowsTheDesignedWindowAndEmptiesTheHistory) {
  InstallDatabase();
  Store(Database()).InsertShop("shop-1");
  auto& w = Open();

  EXPECT_EQ(w.windowTitle(), QStringLiteral("Zelvino店舗情報取得ソフト"));
  EXPECT_EQ(w.minimumSize(), QSize(417, 391));
  EXPECT_EQ(w.size(), QSize(417, 391));
  struct Expected {
    QWidget* control;
    QString caption;
    QRect geometry;
  };
  const Expected controls[] = {
      {w.chkArea, " 配達地域 : ", {9, 14, 83, 14}},
      {w.cmbArea, "（全都道府県）", {101, 10, 105, 20}},
      {w.clstArea, "", {6, 34, 200, 244}},
      {w.chkSave, " 一度出力した店舗情報は除く", {8, 283, 180, 14}},
      {w.img01, "", {184, 282, 17, 17}},
      {w.chkCtgr, " ジャンル : ", {215, 15, 82, 14}},
      {w.clstCtgr, "", {212, 34, 200, 324}},
      {w.btnAction, "取得開始 (&R)", {6, 301, 99, 28}},
      {w.btnClear, "クリア (&N)", {106, 301, 100, 28}},
      {w.btnCancel, "キャンセル (&C)", {6, 329, 200, 28}},
      {w.prgBar, "", {0, 375, 417, 16}},
      {w.btnUpdateArea, "ｴﾘ1", {8, -9, 27, 17}},
      {w.btnUpdateArea2, "ｴﾘ2", {35, -9, 27, 17}},
  };
  for (const Expected& e : controls) {
    EXPECT_EQ(e.control->geometry(), e.geometry) << e.caption.toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(e.control)) {
      EXPECT_EQ(button->text(), e.caption);
    }
  }
  EXPECT_EQ(w.cmbArea->currentText(), QStringLiteral("（全都道府県）"));
  // Tab order: each control hands the focus to the next of the designed order.
  QWidget* order[] = {w.chkArea,  w.cmbArea,   w.clstArea, w.chkSave,  w.chkCtgr,
                      w.clstCtgr, w.btnAction, w.btnClear, w.btnCancel};
  for (size_t i = 1; i < std::size(order); ++i) {
    EXPECT_EQ(NextTabStop(order[i - 1]), order[i]) << i;
  }

  EXPECT_TRUE(prompts->Log().empty());
  EXPECT_EQ(w.cmbArea->count(), 48);
  EXPECT_EQ(w.clstArea->count(), 47);
  EXPECT_EQ(w.clstArea->item(12)->text(), QStringLiteral("東京都"));
  EXPECT_EQ(w.clstCtgr->count(), 48);
  EXPECT_EQ(w.clstCtgr->item(47)->text(), QStringLiteral("焼き鳥"));
  EXPECT_EQ(CheckMarks(w.clstArea), std::string(47, '0'));
  EXPECT_EQ(CheckMarks(w.clstCtgr), std::string(48, '0'));
  EXPECT_EQ(w.clstArea->currentRow(), 0);
  EXPECT_EQ(w.clstCtgr->currentRow(), 0);
  EXPECT_FALSE(w.chkArea->isChecked() || w.chkCtgr->isChecked() || w.chkSave->isChecked());
  EXPECT_TRUE(w.btnAction->isEnabled());
  EXPECT_FALSE(w.btnCancel->isEnabled());
  EXPECT_FALSE(w.btnUpdateArea->isVisible() || w.btnUpdateArea->isEnabled());
  EXPECT_FALSE(w.btnUpdateArea2->isVisible() || w.btnUpdateArea2->isEnabled());
  EXPECT_EQ(w.lblStatus->text(), QStringLiteral("　　"));
  EXPECT_EQ(w.lblStatus->geometry().right() + 1, 412);
  EXPECT_EQ(w.prgBar->value(), 0);
  EXPECT_EQ(
      w.img01->toolTip(),
      QStringLiteral(
          "チェックを入れると一度出力したデータは処理を\n中断して再開した時でも除外されます。"));
  EXPECT_EQ(w.img01->toolTipDuration(), 60000);
  EXPECT_EQ(w.clstArea->font().pixelSize(), 13);
  EXPECT_EQ(w.font().pixelSize(), 12);
  EXPECT_FALSE(Store(Database()).ShopKnown("shop-1"));
  EXPECT_FALSE(applicationEnded);
}

TEST_F(WindowTest, MissingDatabaseIsReportedAndTheProgramEndsWithoutSaving) {
  std::filesystem::create_directories(home.path() / "db");
  Open();
  EXPECT_EQ(prompts->Messages(),
            std::vector<std::string>{
                "設定エラー|DBファイルの設定が正しくありません。\n管理者に確認してください。"});
  EXPECT_TRUE(applicationEnded);
  EXPECT_FALSE(std::filesystem::exists(Settings()));
}

// The user's data folder could not be made (a file stands where it should be): the window's
// message keeps its words and adds the reason and the folder, as the program folder rule gave
// them.
TEST_F(WindowTest, ADataFolderThatCouldNotBeMadeIsToldInTheWindow) {
  const std::filesystem::path bin = home.path() / "usr/bin";
  std::filesystem::create_directories(bin);
  WriteFile(home.path() / "usr/share/zelvino/zlv_data.db", "shipped");
  WriteFile(home.path() / "data/zelvino", "a file where the folder should be");
  const ProgramFolderChoice place = ChooseProgramFolder(
      {std::nullopt, bin, (home.path() / "data").string(), home.path().string()});
  ASSERT_FALSE(place.problem.empty());

  auto scripted = std::make_unique<ScriptedPrompts>();
  prompts = scripted.get();
  window = std::make_unique<Unizelvino::TFrmMain>(place.folder, std::move(scripted));
  window->folderProblem = QString::fromStdString(place.problem);
  window->show();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_EQ(prompts->Kinds(), "info");
  const QString text = prompts->Log()[0].text;
  EXPECT_TRUE(text.startsWith(
      QStringLiteral("DBファイルの設定が正しくありません。\n管理者に確認してください。\n\n")))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(window->folderProblem)) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromStdString((home.path() / "data/zelvino").string())))
      << text.toStdString();
}

// A database file that is there but cannot be used (and, when it is a broken file, the way out
// declined): one clear message, the saved selection still applied, and a window that keeps
// working and saves at the end.
TEST_F(WindowTest, DamagedDatabaseIsReportedAndTheWindowStaysUsable) {
  for (const bool asDirectory : {false, true}) {
    SCOPED_TRACE(asDirectory ? "directory in place of the file" : "garbage bytes");
    std::filesystem::remove_all(home.path() / "db");
    if (asDirectory) {
      std::filesystem::create_directories(Database());
    } else {
      WriteFile(Database(), std::string(4096, 'x'));
    }
    WriteConfig("Save", "0");
    WriteConfig("Ctgrlist", std::string(48, '1'));
    WriteConfig("Areasel", "13");
    auto& w = Open([&](ScriptedPrompts& p) {
      if (!asDirectory) p.AnswerQuestion(false);
    });
    // A folder is no broken file: nothing offers to replace it.
    EXPECT_EQ(prompts->Kinds(), asDirectory ? "info" : "question info");
    const std::size_t shown = prompts->Log().size();
    EXPECT_EQ(prompts->Log().back().title.toStdString(), kDatabaseTitle);
    EXPECT_FALSE(applicationEnded);
    EXPECT_TRUE(w.chkCtgr->isChecked());
    EXPECT_EQ(CheckMarks(w.clstCtgr), std::string(48, '1'));
    EXPECT_EQ(w.cmbArea->currentIndex(), 13);
    EXPECT_TRUE(w.btnAction->isEnabled());

    UserChoose(w.cmbArea, 0);  // needs the database again: another message, nothing breaks
    EXPECT_EQ(prompts->Log().size(), shown + 1);
    EXPECT_FALSE(applicationEnded);
    w.close();
    EXPECT_EQ(ConfigValue("Areasel"), "0");
    window.reset();
  }
}

// A broken database (cut short, text, emptied) is offered a way out at start-up: Yes sets it
// aside, starts from the installed database with the readable history, says how many rows came
// over, and the window works on the new file at once.
TEST_F(WindowTest, ABrokenDatabaseIsReplacedWhenTheUserSaysYes) {
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> breakIt;
    bool someHistory;
  } cases[] = {
      {"cut",
       [](const std::filesystem::path& f) {
         std::filesystem::resize_file(f, std::filesystem::file_size(f) - 8192);
       },
       true},
      {"text", [](const std::filesystem::path& f) { WriteFile(f, "text\n"); }, false},
      {"empty", [](const std::filesystem::path& f) { WriteFile(f, ""); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home.path() / "db");
    InstallDatabase();
    ExecSql(Database(),
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO T00_DATA (ShopID) SELECT printf('S%04d', i) FROM n;");
    WriteConfig("Save", "1");  // keep the history at start-up
    c.breakIt(Database());
    auto& w = Open([](ScriptedPrompts& p) { p.AnswerQuestion(true); });
    ASSERT_EQ(prompts->Kinds(), "question info");
    const QString question = prompts->Log()[0].text;
    EXPECT_TRUE(question.contains(QStringLiteral("が壊れているため使えません")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("中断した取得は続けられません")));
    const long long rows = std::stoll(QuerySql(Database(), "SELECT count(*) FROM T00_DATA"));
    EXPECT_EQ(rows > 0, c.someHistory) << rows;
    const QString told = prompts->Log()[1].text;
    EXPECT_TRUE(told.contains(QStringLiteral("読めた %1 件を引き継ぎました").arg(rows)))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral(".broken-"))) << told.toStdString();
    EXPECT_FALSE(applicationEnded);

    UserChoose(w.cmbArea, 13);  // the new file answers at once: no error
    EXPECT_EQ(FindItem(w.clstArea, QStringLiteral("千代田区")), 0);
    EXPECT_EQ(prompts->Kinds(), "question info");
    window.reset();
  }
}

TEST_F(WindowTest, SavedGenresCheckTheCheckAllBoxOnlyWhenEveryItemIsOn) {
  InstallDatabase();
  struct Case {
    std::string ctgrlist;
    bool checkAll;
    int currentRow;
    std::string marks;
  };
  const Case cases[] = {
      {std::string(48, '1'), true, 0, std::string(48, '1')},
      {"0" + std::string(47, '1'), false, 1, "0" + std::string(47, '1')},
      {"01", false, 1, "01" + std::string(46, '0')},  // short: the rest stays off
      {std::string(48, '0'), false, 0, std::string(48, '0')},
      {std::string(60, '1'), true, 0, std::string(48, '1')},  // extra characters ignored
      {"", false, 0, std::string(48, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Ctgrlist=" + c.ctgrlist);
    WriteConfig("Ctgrlist", c.ctgrlist);
    auto& w = Open();
    EXPECT_EQ(w.chkCtgr->isChecked(), c.checkAll);
    EXPECT_EQ(w.clstCtgr->currentRow(), c.currentRow);
    EXPECT_EQ(CheckMarks(w.clstCtgr), c.marks);
    window.reset();
  }
}

TEST_F(WindowTest, SavedCitySelectionAndHistoryFlagAreRestored) {
  InstallDatabase();
  const int cities = TokyoCityCount();
  ASSERT_GT(cities, 3);
  std::string marks(cities, '0');
  marks[1] = marks[3] = '1';
  Store(Database()).InsertShop("shop-1");
  WriteConfig("Save", "1");
  WriteConfig("Areasel", "13");
  WriteConfig("Arealist", marks);
  auto& w = Open();
  EXPECT_TRUE(prompts->Log().empty());
  EXPECT_TRUE(w.chkSave->isChecked());
  EXPECT_TRUE(Store(Database()).ShopKnown("shop-1"));  // history kept
  EXPECT_EQ(w.cmbArea->currentIndex(), 13);
  ASSERT_EQ(w.clstArea->count(), cities);
  EXPECT_EQ(w.clstArea->item(0)->text().toStdString(),
            cp932::ToUtf8(Store(Database()).CityList(13).front()));
  EXPECT_EQ(CheckMarks(w.clstArea), marks);
  EXPECT_EQ(w.clstArea->currentRow(), 1);
  EXPECT_FALSE(w.chkArea->isChecked());

  // Every city on: the check-all box follows.
  window.reset();
  WriteConfig("Arealist", std::string(cities, '1'));
  Open();
  EXPECT_TRUE(window->chkArea->isChecked());
  EXPECT_EQ(window->clstArea->currentRow(), 0);
}

TEST_F(WindowTest, OddSettingValuesReadAsTheirDefaults) {
  InstallDatabase();
  Store(Database()).InsertShop("shop-1");
  WriteConfig("Save", "yes");    // not a number: off, so the history is emptied
  WriteConfig("Areasel", "48");  // past the last item: nothing chosen, prefectures listed
  WriteConfig("Arealist", "0000000000001");
  auto& w = Open();
  EXPECT_FALSE(w.chkSave->isChecked());
  EXPECT_FALSE(Store(Database()).ShopKnown("shop-1"));
  EXPECT_EQ(w.cmbArea->currentIndex(), -1);
  EXPECT_EQ(w.clstArea->count(), 47);
  EXPECT_EQ(w.clstArea->item(12)->checkState(), Qt::Checked);
  w.close();
  EXPECT_EQ(ConfigValue("Areasel"), "-1");
}

TEST_F(WindowTest, SettingsRoundTripThroughTheFile) {
  InstallDatabase();
  WriteNetwork("PortalRoot", "https://127.0.0.1:9");
  auto& w = Open();
  UserChoose(w.cmbArea, 13);
  const int cities = w.clstArea->count();
  UserToggle(w.clstArea, 0);
  UserToggle(w.clstArea, 2);
  UserToggle(w.clstCtgr, 3);
  UserToggle(w.clstCtgr, 47);
  UserClick(w.chkSave);
  w.close();
  EXPECT_FALSE(w.isVisible());

  std::string areaMarks(cities, '0');
  areaMarks[0] = areaMarks[2] = '1';
  std::string genreMarks(48, '0');
  genreMarks[3] = genreMarks[47] = '1';
  EXPECT_EQ(ConfigValue("Save"), "1");
  EXPECT_EQ(ConfigValue("Areasel"), "13");
  EXPECT_EQ(ConfigValue("Arealist"), areaMarks);
  EXPECT_EQ(ConfigValue("Ctgrlist"), genreMarks);
  EXPECT_EQ(ReadIniValue(Settings(), "Network", "PortalRoot").value_or(""), "https://127.0.0.1:9");

  Reopen();
  EXPECT_TRUE(window->chkSave->isChecked());
  EXPECT_EQ(window->cmbArea->currentIndex(), 13);
  EXPECT_EQ(CheckMarks(window->clstArea), areaMarks);
  EXPECT_EQ(CheckMarks(window->clstCtgr), genreMarks);
}

TEST_F(WindowTest, ClosingAfterClearWritesOnlyZeros) {
  InstallDatabase();
  WriteConfig("Save", "1");
  WriteConfig("Areasel", "13");
  WriteConfig("Arealist", "1");
  WriteConfig("Ctgrlist", std::string(48, '1'));
  auto& w = Open();
  prompts->AnswerQuestion(true);
  w.btnClear->click();
  w.close();
  EXPECT_EQ(ConfigValue("Save"), "0");
  EXPECT_EQ(ConfigValue("Areasel"), "0");
  EXPECT_EQ(ConfigValue("Arealist"), std::string(47, '0'));
  EXPECT_EQ(ConfigValue("Ctgrlist"), std::string(48, '0'));
}

// A settings file over 1 MiB is not read: the window says so once, starts as on a first start
// but keeps the history, and leaves the file as it is at the end, also when it has been put
// right meanwhile.
TEST_F(WindowTest, ASettingsFileTooLargeToReadIsNeitherUsedNorWritten) {
  InstallDatabase();
  Store(Database()).InsertShop("shop-1");
  std::string oversized = "[Config]\r\nSave=1\r\nAreasel=13\r\nCtgrlist=1111\r\n";
  while (oversized.size() <= 1024 * 1024) oversized += "; " + std::string(60, '-') + "\r\n";
  WriteFile(Settings(), oversized);
  auto& w = Open();
  EXPECT_EQ(prompts->Messages(),
            std::vector<std::string>{"設定エラー|設定ファイル " + Settings().string() +
                                     " は大きすぎます（上限 1 MiB）。このファイルを直すか消して"
                                     "ください（消すと既定の設定に戻ります）。\n既定の設定で起動"
                                     "します。"
                                     "このファイルは終了時にも書き換えません。"});
  EXPECT_FALSE(w.chkSave->isChecked());
  EXPECT_EQ(w.cmbArea->currentIndex(), 0);
  EXPECT_EQ(CheckMarks(w.clstCtgr), std::string(48, '0'));
  EXPECT_TRUE(Store(Database()).ShopKnown("shop-1"));
  UserToggle(w.clstCtgr, 5);
  w.close();
  EXPECT_TRUE(ReadFile(Settings()) == oversized);

  Reopen();
  EXPECT_EQ(prompts->Log().size(), 1u);
  const std::string putRight = "[Config]\r\nSave=1\r\nAreasel=13\r\n";
  WriteFile(Settings(), putRight);
  window->close();
  EXPECT_EQ(ReadFile(Settings()), putRight);
}

}  // namespace
}  // namespace zlv::test
