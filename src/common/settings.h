// The settings file db/zlv.ini: [Network] (ours) and [Config] (the window's four keys).
// A write replaces only the keys it writes; other keys, sections and comments survive.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zlv {

// db/zlv.ini under the program folder.
std::filesystem::path SettingsPath(const std::filesystem::path& programFolder);

// "設定ファイル /home/u/.local/share/zelvino/db/zlv.ini の [Network] PortalRoot": where a
// setting is, as every message about one names it, so that the user knows what to put right
// where.
std::string SettingText(const std::filesystem::path& file, const std::string& section,
                        const std::string& key);

struct NetworkSettings {
  std::string portalRoot;         // https root of the delivery portal, no trailing slash
  std::string postalLookupRoot;   // https root of the address-to-postal-code service
  std::string postalSiteRoot;     // https root of the national postal-code search site
  std::string caFile;             // extra trusted CA file (PEM); empty: the system store only
  int pauseScale = 100;           // percent of the fixed pauses
  int stallSeconds = 60;          // a request with no byte for this long fails
  int requestSeconds = 180;       // a request not finished after this long fails
  int maxPageKB = 4096;           // an answer larger than this (KiB) fails
  int maxFailuresInARow = 20;     // a run stops after this many failed requests in a row; 0: never
  int retries = 2;                // a transient failure is asked again this many times
  int retryMaxSeconds = 300;      // a Retry-After asking for longer ends the retries
  int maxServerWaitMinutes = 60;  // a run stops before its waits at servers' request pass this
  std::filesystem::path file;     // the settings file these were read from; empty when made in code
};

// The range of a [Network] key that takes a whole number. Those with an upper bound are the
// ones whose value multiplies a run's waits: a mistyped 2147483647 would hold a run for years.
struct WholeNumberRange {
  const char* key;
  int minimum;
  std::optional<int> maximum;
};

// Every [Network] key, in the file's order: what it holds, the comment a fresh file gets
// before it (UTF-8 here; the file holds code page 932), its member of NetworkSettings (for a
// number, whose initialiser is the default) and a number's range, and which work a bad value
// blocks: a run, the postal rebuild, or both (the rebuild's requests name the portal as their
// referer, and share the request limits).
enum class NetworkKeyKind { kRoot, kFile, kNumber };
struct NetworkKey {
  const char* name;
  NetworkKeyKind kind;
  const char* comment;
  std::string NetworkSettings::*text = nullptr;  // a root or a file
  int NetworkSettings::*number = nullptr;
  int minimum = 0;
  std::optional<int> maximum = std::nullopt;
  bool blocksRun = true;
  bool blocksRebuild = true;
};
inline constexpr NetworkKey kNetworkKeys[] = {
    {.name = "PortalRoot",
     .kind = NetworkKeyKind::kRoot,
     .comment = "配達ポータルの接続先（https://ホスト名）。空のままでは取得を開始できません",
     .text = &NetworkSettings::portalRoot},
    {.name = "PostalLookupRoot",
     .kind = NetworkKeyKind::kRoot,
     .comment = "郵便番号検索サービスの接続先（https://…）。空のときは郵便番号を調べません",
     .text = &NetworkSettings::postalLookupRoot,
     .blocksRebuild = false},
    {.name = "PostalSiteRoot",
     .kind = NetworkKeyKind::kRoot,
     .comment = "郵便番号サイトの接続先（https://…）。空のときは郵便番号データを更新できません",
     .text = &NetworkSettings::postalSiteRoot,
     .blocksRun = false},
    {.name = "CaFile",
     .kind = NetworkKeyKind::kFile,
     .comment = "追加で信頼する証明書ファイル（PEM）。空のときはシステムの証明書だけを使います",
     .text = &NetworkSettings::caFile},
    {.name = "PauseScale",
     .kind = NetworkKeyKind::kNumber,
     .comment = "待ち時間の倍率（%）",
     .number = &NetworkSettings::pauseScale,
     .minimum = 0,
     .blocksRebuild = false},
    {.name = "StallSeconds",
     .kind = NetworkKeyKind::kNumber,
     .comment = "この秒数データが届かない要求は失敗とします",
     .number = &NetworkSettings::stallSeconds,
     .minimum = 1},
    {.name = "RequestSeconds",
     .kind = NetworkKeyKind::kNumber,
     .comment = "この秒数で終わらない要求は失敗とします",
     .number = &NetworkSettings::requestSeconds,
     .minimum = 1},
    {.name = "MaxPageKB",
     .kind = NetworkKeyKind::kNumber,
     .comment = "これより大きい応答（KB）は失敗とします",
     .number = &NetworkSettings::maxPageKB,
     .minimum = 1},
    {.name = "MaxFailuresInARow",
     .kind = NetworkKeyKind::kNumber,
     .comment = "この回数続けて要求が失敗すると取得を止めます（0: 止めない）",
     .number = &NetworkSettings::maxFailuresInARow,
     .minimum = 0,
     .blocksRebuild = false},
    {.name = "Retries",
     .kind = NetworkKeyKind::kNumber,
     .comment = "一時的な失敗を再試行する回数",
     .number = &NetworkSettings::retries,
     .minimum = 0,
     .maximum = 10},
    {.name = "RetryMaxSeconds",
     .kind = NetworkKeyKind::kNumber,
     .comment = "サーバーがこの秒数より長い待ちを求めたときは再試行しません",
     .number = &NetworkSettings::retryMaxSeconds,
     .minimum = 0,
     .maximum = 3600},
    {.name = "MaxServerWaitMinutes",
     .kind = NetworkKeyKind::kNumber,
     .comment = "サーバーの指示で待つ時間の合計がこの分数を超える取得は止めます",
     .number = &NetworkSettings::maxServerWaitMinutes,
     .minimum = 1,
     .maximum = 1440},
};
// The range of key; nullopt when the key does not take a whole number.
std::optional<WholeNumberRange> NetworkNumberRange(std::string_view key);
// Why text cannot be key's value (naming file and key, for the user); empty when it can.
std::string WholeNumberProblem(const std::filesystem::path& file, const WholeNumberRange& range,
                               const std::string& text);

struct NetworkSettingsResult {
  NetworkSettings settings;
  std::string error;  // empty when every key read is acceptable; else names each bad key
  // The same for the keys a scrape run uses (PortalRoot, PostalLookupRoot, PauseScale and the
  // request limits) and the keys the postal rebuild uses (PortalRoot, PostalSiteRoot and the
  // request limits): a bad key blocks only the work that uses it.
  std::string runError;
  std::string rebuildError;
};

// Reads [Network]; a missing file or key gives the defaults. A root that is present but not
// an https URL is refused (error set, that root left empty). A refused file gives the defaults
// with its refusal as every error.
NetworkSettingsResult LoadNetworkSettings(const std::filesystem::path& programFolder);

// A [Network] value longer than this is refused by the reader (the key keeps its default, and
// the error names it) and by every writer of a setting (zelvino-cli config, the connection
// dialog): a URL root or a file path is far shorter, and a longer value is a mistake (a page
// pasted in) that would only make every request fail.
inline constexpr std::size_t kMaxSettingValueBytes = 2048;

// Why value is too long to stand under key (naming the file, the section and the key, with the
// bound); empty when it is not.
std::string SettingLengthProblem(const std::filesystem::path& file, const std::string& section,
                                 const std::string& key, std::string_view value);

// Every reader takes the file whole, and only up to this size: a larger file is refused before
// any of it is looked at, so that a file of millions of lines costs neither memory nor time.
inline constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;

struct SettingsFileRead {
  std::optional<std::string> bytes;  // the whole file; none when there is no file or it is refused
  // Why a file that is there is not used (larger than the limit, not a regular file, unreadable),
  // for the user and naming the file; empty when it was read or is not there.
  std::string refusal;
};

// Reads through one descriptor whatever stands at the path: what is not a regular file (a
// FIFO, a device) is refused without waiting on it, and a file that grows while it is read is
// refused at the limit.
SettingsFileRead ReadSettingsFile(const std::filesystem::path& file);

// Whether value may stand as a [Network] root, as the readers judge it: empty, or "https://", a
// host, optionally a port and a path (one trailing "/" is dropped).
bool IsAcceptableRoot(std::string_view value);

// Minimal INI access in the file's own bytes (CP932 on disk, passed through unchanged).
std::optional<std::string> FindIniValue(const std::string& bytes, const std::string& section,
                                        const std::string& key);
// The same read from the file; none when it is missing or refused.
std::optional<std::string> ReadIniValue(const std::filesystem::path& file,
                                        const std::string& section, const std::string& key);
// Writes key=value into section, creating file and section as needed; returns false when the
// file cannot be written, or is refused as ReadSettingsFile refuses it (it is left as it is),
// with why in problem when given (UTF-8, for the user, naming the file).
// The file is replaced by a new one with its mode. A file that is a link is not replaced: the
// file it leads to is, so that the link and every other name for that file see the new values.
// A read-only file (no write permission bit, or none for this user) is refused, not replaced.
bool WriteIniValue(const std::filesystem::path& file, const std::string& section,
                   const std::string& key, const std::string& value,
                   std::string* problem = nullptr);
// Writes several key=value entries into section in one replacement of the file, in the same
// way; nothing is written when one of them could not be.
bool WriteIniValues(const std::filesystem::path& file, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& entries,
                    std::string* problem = nullptr);

// A key=value line preceded by a ";" comment line; both in the file's own bytes.
struct CommentedIniValue {
  std::string comment;
  std::string key;
  std::string value;
};
// Adds each entry whose key the section does not hold yet (an empty value counts as held),
// after the section's last line; nothing already in the file changes, and a file holding every
// key is not written at all. False when the file cannot be written or is refused.
bool AddMissingIniValues(const std::filesystem::path& file, const std::string& section,
                         const std::vector<CommentedIniValue>& entries,
                         std::string* problem = nullptr);

}  // namespace zlv
