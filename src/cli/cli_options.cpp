/*
 * Turns the argument lists of the CLI subcommands into option structs, all through ReadOptions,
 * which lets command_line::OptionMap accept --name=value and rewords its errors as Japanese
 * UsageErrors. The run command is the involved one. --discard and --resume return early and refuse
 * the selection options. Otherwise exactly one area form and one genre form are required, then
 * --out and an optional --format fix the output format and extension. UsageText builds the help
 * once, taking the format keys and help lines from kOutputFormats.
 */
#include "cli/cli_options.h"

#include <algorithm>

#include "cli/named_keys.h"
#include "common/ascii.h"
#include "common/command_line.h"

namespace zlv::cli {
namespace {

using command_line::Problem;

UsageError Worded(const command_line::Error& e) {
  const std::string& arg = e.argument();
  switch (e.problem()) {
    case Problem::kNotAnOption:
      return UsageError("余分な引数 '" + arg + "' があります");
    case Problem::kUnknownOption:
      return UsageError("不明なオプション '" + arg + "' です");
    case Problem::kTakesNoValue:
      return UsageError("オプション '" + arg + "' は値を取りません");
    case Problem::kNeedsValue:
      return UsageError("オプション '" + arg + "' には値が必要です");
    case Problem::kGivenTwice:
      return UsageError("オプション '" + arg + "' が二度指定されています");
  }
  // Reached only for a problem value outside the cases, falling back to the error's own message.
  return UsageError(e.what());
}

// Options as name -> value ("" for flags), each once, as "--name value" or "--name=value".
command_line::OptionMap ReadOptions(const std::vector<std::string>& args,
                                    command_line::Grammar grammar) {
  // Every command takes both forms; the grammar is a by-value copy, so setting the flag touches
  // only this call's grammar.
  grammar.inlineValues = true;
  try {
    return command_line::OptionMap(args, std::move(grammar));
  } catch (const command_line::Error& e) {
    throw Worded(e);
  }
}

std::vector<std::string> SplitList(const std::string& option, const std::string& text) {
  // Items are checked after splitting: any empty one refuses the whole option, and the message
  // quotes the full text.
  std::vector<std::string> items = command_line::SplitCommas(text);
  for (const std::string& item : items) {
    if (item.empty())
      throw UsageError("オプション '" + option + "' に空の項目があります: '" + text + "'");
  }
  return items;
}

// Prefectures or genres by number or name, sorted, once each.
std::vector<int> ParseKeyList(const std::string& option, const std::string& text,
                              const std::vector<std::string>& names, int first, const char* kind,
                              const char* listCommand) {
  std::vector<int> keys;
  // Sorting before unique makes duplicates adjacent, so items whose keys come out as 3, 1, 3 yield
  // {1, 3} whatever order they were given in.
  for (const std::string& item : SplitList(option, text))
    keys.push_back(KeyOfItem(option, item, names, first, kind, listCommand));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// The formats' keys, in the table's order, joined by separator.
std::string FormatKeys(const std::string& separator) {
  std::string keys;
  for (const OutputFormatInfo& info : kOutputFormats)
    keys += (keys.empty() ? "" : separator) + std::string(info.key);
  return keys;
}

// One help line a format: its key, then what it writes.
std::string FormatHelp() {
  std::string help;
  for (const OutputFormatInfo& info : kOutputFormats) {
    std::string key(info.key);
    // Keys are padded to at least 10 columns and always keep two trailing spaces: "csv" becomes 10
    // wide, a 9-letter key 11.
    key.resize(std::max<std::size_t>(key.size() + 2, 10), ' ');
    // The 21-space indent sets each format's line below the --format entry of the help.
    help += "                     " + key + std::string(info.help) + "\n";
  }
  return help;
}

// The name --out gives, checked against the format: a known extension that names another
// format is a mistake the user is told of (a workbook named .csv would open as garbage), a new
// name without any extension gets the format's.
std::filesystem::path WithFormatsExtension(const std::filesystem::path& name, OutputFormat format,
                                           bool formatAsked) {
  // A dot-file name such as ".result" has an empty extension here, so a new ".result" also gains
  // the format's extension.
  const std::string extension = name.extension().string();
  // A name that is there already (a file, a folder, a device) is the user's own choice: it is
  // taken as given and checked as any other.
  std::error_code error;
  // symlink_status does not follow links, so a dangling symlink counts as there; an error while
  // looking counts as not there.
  const bool there = std::filesystem::exists(std::filesystem::symlink_status(name, error));
  if (extension.empty() && !there)
    return std::filesystem::path(name.string() + std::string(FormatExtension(format)));
  if (extension.empty()) return name;
  // Only a --format given explicitly is checked, since without it the format came from this same
  // name by FormatOfName. A known extension naming another format is refused, compared without
  // regard to case, and unknown extensions pass.
  if (formatAsked && IsFormatExtension(extension) &&
      !ascii::EqualsNoCase(extension, FormatExtension(format))) {
    throw UsageError("'--out " + name.string() + "' の拡張子 " + extension + " は '--format " +
                     std::string(FormatKey(format)) + "' と合いません（" +
                     std::string(FormatKey(format)) + " のファイル名は " +
                     std::string(FormatExtension(format)) +
                     " で終わります）。拡張子か '--format' のどちらかを直してください");
  }
  // An unknown extension, or one matching the format, is kept unchanged.
  return name;
}

}  // namespace

RunOptions ParseRunOptions(const std::vector<std::string>& args) {
  // The first list names the options that take a value, the second the flags.
  const command_line::OptionMap reader = ReadOptions(
      args,
      {{"--home", "--prefs", "--pref", "--cities", "--genres", "--out", "--report", "--format"},
       {"--all-genres", "--keep-history", "--resume", "--discard"}});
  RunOptions options;
  options.home = reader.Get("--home");
  options.report = reader.Get("--report");
  // A given but empty --report, as in "--report=", is refused; an absent one stays empty as an
  // optional.
  if (options.report && options.report->empty())
    throw UsageError("オプション '--report' にはファイル名が必要です");
  // --discard is checked before --resume, so when both are given the error names --resume as not
  // allowed.
  if (reader.Has("--discard")) {
    // Only the folder's interrupted run is named: nothing else belongs with it.
    for (const char* other : {"--prefs", "--pref", "--cities", "--all-genres", "--genres",
                              "--keep-history", "--out", "--report", "--resume", "--format"}) {
      if (reader.Has(other))
        throw UsageError("オプション '--discard' は '" + std::string(other) +
                         "' と一緒に指定できません");
    }
    options.discard = true;
    return options;
  }
  // Only --home and --report may accompany --resume.
  if (reader.Has("--resume")) {
    // The interrupted run brings its own selection, genres, history choice and file.
    for (const char* other : {"--prefs", "--pref", "--cities", "--all-genres", "--genres",
                              "--keep-history", "--out", "--format"}) {
      if (reader.Has(other))
        throw UsageError("オプション '--resume' は '" + std::string(other) +
                         "' と一緒に指定できません");
    }
    options.resume = true;
    return options;
  }
  // --prefs and the --pref/--cities pair are the two exclusive ways of naming the area; one of
  // them is required.
  if (reader.Has("--prefs")) {
    if (reader.Has("--pref") || reader.Has("--cities"))
      throw UsageError("オプション '--prefs' は '--pref'/'--cities' と一緒に指定できません");
    options.prefectureKeys = ParseKeyList("--prefs", *reader.Get("--prefs"), PrefectureNameList(),
                                          1, "都道府県", "zelvino-cli areas");
  } else if (reader.Has("--pref") || reader.Has("--cities")) {
    // Either of --pref and --cities given without the other gets its own message naming what is
    // missing.
    if (!reader.Has("--pref")) throw UsageError("オプション '--cities' には '--pref K' が必要です");
    if (!reader.Has("--cities"))
      throw UsageError("オプション '--pref' には '--cities NAME[,NAME...]' が必要です");
    options.cityPrefecture = KeyOfItem("--pref", *reader.Get("--pref"), PrefectureNameList(), 1,
                                       "都道府県", "zelvino-cli areas");
    options.cityNames = SplitList("--cities", *reader.Get("--cities"));
  } else {
    throw UsageError(
        "配達地域の指定がありません: '--prefs K[,K...]' または '--pref K --cities NAME[,NAME...]'");
  }
  // Equal answers mean both or neither were given, and one message refuses both cases.
  if (reader.Has("--all-genres") == reader.Has("--genres"))
    throw UsageError("'--all-genres' と '--genres I[,I...]' のどちらか一方だけを指定してください");
  options.allGenres = reader.Has("--all-genres");
  if (!options.allGenres)
    options.genres = ParseKeyList("--genres", *reader.Get("--genres"), GenreNameList(), 0,
                                  "ジャンル", "zelvino-cli genres");
  options.keepHistory = reader.Has("--keep-history");
  if (!reader.Has("--out")) throw UsageError("'--out FILE' の指定がありません");
  options.outFile = *reader.Get("--out");
  if (options.outFile.empty()) throw UsageError("オプション '--out' にはファイル名が必要です");
  // The format is first taken from the --out name, then overridden by an explicit --format.
  options.format = FormatOfName(options.outFile);
  if (const std::optional<std::string> format = reader.Get("--format")) {
    // For an unknown key, the message lists every valid key.
    const std::optional<OutputFormat> asked = FormatFromKey(*format);
    if (!asked) {
      throw UsageError("オプション '--format' の値 '" + *format + "' は使えません（" +
                       FormatKeys("、") + " のいずれか）");
    }
    options.format = *asked;
  }
  // The extension check comes last, once the format is final.
  options.outFile = WithFormatsExtension(options.outFile, options.format, reader.Has("--format"));
  return options;
}

AreasOptions ParseAreasOptions(const std::vector<std::string>& args) {
  // --pref is optional here; AreasCommand lists the prefectures when prefecture is 0 and a
  // prefecture's cities otherwise.
  const command_line::OptionMap reader = ReadOptions(args, {{"--home", "--pref"}, {}});
  AreasOptions options;
  options.home = reader.Get("--home");
  if (reader.Has("--pref"))
    options.prefecture = KeyOfItem("--pref", *reader.Get("--pref"), PrefectureNameList(), 1,
                                   "都道府県", "zelvino-cli areas");
  return options;
}

RebuildOptions ParseRebuildOptions(const std::vector<std::string>& args) {
  const command_line::OptionMap reader = ReadOptions(args, {{"--home"}, {"--supplement"}});
  RebuildOptions options;
  options.home = reader.Get("--home");
  options.supplement = reader.Has("--supplement");
  return options;
}

UpdateDataOptions ParseUpdateDataOptions(const std::vector<std::string>& args) {
  const command_line::OptionMap reader =
      ReadOptions(args, {{"--home", "--from"}, {"--allow-older"}});
  UpdateDataOptions options;
  options.home = reader.Get("--home");
  options.from = reader.Get("--from");
  options.allowOlder = reader.Has("--allow-older");
  return options;
}

RecoverDataOptions ParseRecoverDataOptions(const std::vector<std::string>& args) {
  const command_line::OptionMap reader = ReadOptions(args, {{"--home"}, {}});
  RecoverDataOptions options;
  options.home = reader.Get("--home");
  return options;
}

const char* UsageText() {
  // A function-local static builds the text on the first call, so the returned pointer stays valid
  // until the program ends.
  static const std::string text =
      std::string() +
      "使い方:\n"
      "  zelvino-cli run [--home DIR] (--prefs K[,K...] | --pref K --cities NAME[,NAME...])\n"
      "                  (--all-genres | --genres I[,I...]) [--keep-history] --out FILE\n"
      "                  [--format " +
      FormatKeys("|") +
      "] [--report FILE]\n"
      "  zelvino-cli run --resume [--home DIR] [--report FILE]\n"
      "  zelvino-cli run --discard [--home DIR]\n"
      "  zelvino-cli rebuild-postal [--home DIR] [--supplement]\n"
      "  zelvino-cli update-data [--home DIR] [--from FILE] [--allow-older]\n"
      "  zelvino-cli recover-data [--home DIR]\n"
      "  zelvino-cli areas [--home DIR] [--pref K]\n"
      "  zelvino-cli genres\n"
      "  zelvino-cli config [--home DIR] [KEY [VALUE]]\n"
      "  zelvino-cli --version | --help\n"
      "\n"
      "  --home DIR       db/ のあるプログラムフォルダ（既定: 実行ファイルのフォルダに\n"
      "                   db/zlv_data.db があればそこ、なければ ~/.local/share/zelvino）\n"
      "  --prefs K,...    都道府県の番号 1-47 または名前（zelvino-cli areas で一覧）\n"
      "  --pref K --cities NAME,...\n"
      "                   都道府県 K の市区町村（zelvino-cli areas --pref K で一覧）\n"
      "  --all-genres     配達先ごとに全ジャンルの一覧を 1 つ読む\n"
      "  --genres I,...   ジャンルの番号 0-47 または名前（zelvino-cli genres で一覧）\n"
      "  --keep-history   以前に書き出した店舗を除く\n"
      "  --out FILE       書き出すファイル（あれば置き換える）\n"
      "  --format F       出力形式（拡張子のない新しい名前には形式の拡張子を付ける）:\n" +
      FormatHelp() +
      "  --resume         中断した取得を、止まった所から同じ条件・同じファイルで続ける\n"
      "  --discard        中断した取得を破棄する（出力ファイルと履歴はそのまま）\n"
      "  --report FILE    取得の内訳を JSON で書き出す\n"
      "  --supplement     rebuild-postal: 郵便番号テーブル全体を作り直す代わりに、\n"
      "                   決まった 6 市の郵便番号を追加する\n"
      "  --from FILE      update-data: 参照データ（都道府県・市区町村・郵便番号）を読む\n"
      "                   データベース（既定: プログラムとともにインストールされたもの）。\n"
      "                   書き出した店舗の履歴は残り、rebuild-postal で作り直した\n"
      "                   郵便番号テーブルも置き換わる。256 MiB まで。ビューやトリガーを\n"
      "                   含むもの、正しくない行（空の名前、7 桁でない郵便番号など）を\n"
      "                   含むものは取り込まない\n"
      "  --allow-older    update-data: いまより古いデータ版も取り込む（既定では断る）\n"
      "\n"
      "  recover-data     壊れたデータベースを日時付きの名前（zlv_data.db.broken-日時）で\n"
      "                   残し、インストールされたデータベースから始め直す。読める履歴は\n"
      "                   引き継ぐ。壊れたデータベースで中断した取得は続けられない\n"
      "                   （出力ファイルはそのまま）。壊れていなければ何もせず 2 で終わる\n"
      "\n"
      "終了コード: 0 書き出した、1 該当なし、2 使い方または選択の誤り、\n"
      "            3 開始できないか失敗した、130 中断した（Ctrl-C）\n"
      "            rebuild-postal --supplement は 1 件も取得できなければ 3\n";
  return text.c_str();
}

}  // namespace zlv::cli
