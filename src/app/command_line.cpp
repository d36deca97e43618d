#include "app/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Unizelvino {
namespace {

// Exit code of a command line the program does not take, as getopt-based tools use it.
constexpr int kUsageError = 2;

// The program-folder rule as the user meets it: the window takes no --home.
constexpr const char kUsage[] =
    "使い方: zelvino [--help | --version]\n"
    "\n"
    "デリバリーポータルの店舗情報を集めて CSV ファイルに保存するデスクトッププログラムです。\n"
    "ウィンドウで地域とジャンルを選び、取得を開始します。\n"
    "\n"
    "オプションは次の二つだけです。\n"
    "  --help     この使い方を表示して終了します\n"
    "  --version  バージョンを表示して終了します\n"
    "\n"
    "プログラムフォルダ（db/ にデータベース・設定・ロック、作業ファイルとエラーファイル）:\n"
    "  1. 実行ファイルのフォルダに db/zlv_data.db があれば、そのフォルダ\n"
    "  2. なければ $XDG_DATA_HOME/zelvino（未設定なら ~/.local/share/zelvino）。\n"
    "     初回の起動で、プログラムと一緒にインストールされたデータベース\n"
    "     （実行ファイルから ../share/zelvino/zlv_data.db）をここへコピーします\n"
    "  3. どちらも使えなければ実行ファイルのフォルダ\n"
    "\n"
    "同じプログラムフォルダで二つ目を起動すると、開いているウィンドウが前面に出ます。\n";

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv) {
  // Help wins over anything else on the line, as a user asking for it expects.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) continue;
    const std::string what = argv[i][0] == '-' ? "不明なオプション" : "使えない引数";
    std::fprintf(stderr, "zelvino: %s「%s」です。使い方は zelvino --help で表示します。\n",
                 what.c_str(), argv[i]);
    return kUsageError;
  }
  if (argc > 1) {
    std::printf("zelvino %s\n", ZLV_VERSION);
    return 0;
  }
  return std::nullopt;
}

}  // namespace Unizelvino
