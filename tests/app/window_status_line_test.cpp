// The window's wording of the run's status line: the counter says what it counts; the command
// line keeps the line as the run makes it.
#include "app/window_status_line.h"

#include <gtest/gtest.h>

namespace Unizelvino {
namespace {

TEST(WindowStatusLine, TheCounterSaysWhatItCounts) {
  const struct {
    const char* line;
    const char* shown;
  } cases[] = {
      {"東京都千代田区丸の内 - 全ジャンル 取得中 (3/12)",
       "東京都千代田区丸の内 - 全ジャンル　この住所の店舗 3/12"},
      {"東京都千代田区丸の内 - 全ジャンル 取得中 (0/0)",
       "東京都千代田区丸の内 - 全ジャンル　この住所の店舗 0/0"},
      {"東京都千代田区丸の内一丁目二番地三号ビルディング十階の.... 取得中 (1/1)",
       "東京都千代田区丸の内一丁目二番地三号ビルディング十階の....　この住所の店舗 1/1"},
      {"サーバーの指示で 1 秒待っています（再試行 1/2）",
       "サーバーの指示で 1 秒待っています（再試行 1/2）"},
      {"住所 取得中 (1/2) の途中", "住所 取得中 (1/2) の途中"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowStatusLine(QString::fromUtf8(c.line)).toStdString(), c.shown);
  }
}

}  // namespace
}  // namespace Unizelvino
