#include "common/network_defaults.h"

#include <string>
#include <vector>

#include "common/cp932.h"
#include "common/settings.h"

namespace zlv {

bool AddMissingNetworkKeys(const std::filesystem::path& programFolder) {
  const NetworkSettings defaults;
  struct Key {
    const char* comment;  // UTF-8 here; the file holds code page 932
    const char* key;
    std::string value;
  };
  const Key keys[] = {
      {"配達ポータルの接続先（https://ホスト名）。空のままでは取得を開始できません", "PortalRoot",
       ""},
      {"郵便番号検索サービスの接続先（https://…）。空のときは郵便番号を調べません",
       "PostalLookupRoot", ""},
      {"郵便番号サイトの接続先（https://…）。空のときは郵便番号データを更新できません",
       "PostalSiteRoot", ""},
      {"追加で信頼する証明書ファイル（PEM）。空のときはシステムの証明書だけを使います", "CaFile",
       ""},
      {"待ち時間の倍率（%）", "PauseScale", std::to_string(defaults.pauseScale)},
      {"この秒数データが届かない要求は失敗とします", "StallSeconds",
       std::to_string(defaults.stallSeconds)},
      {"この秒数で終わらない要求は失敗とします", "RequestSeconds",
       std::to_string(defaults.requestSeconds)},
      {"これより大きい応答（KB）は失敗とします", "MaxPageKB", std::to_string(defaults.maxPageKB)},
      {"この回数続けて要求が失敗すると取得を止めます（0: 止めない）", "MaxFailuresInARow",
       std::to_string(defaults.maxFailuresInARow)},
      {"一時的な失敗を再試行する回数", "Retries", std::to_string(defaults.retries)},
      {"サーバーがこの秒数より長い待ちを求めたときは再試行しません", "RetryMaxSeconds",
       std::to_string(defaults.retryMaxSeconds)},
      {"サーバーの指示で待つ時間の合計がこの分数を超える取得は止めます", "MaxServerWaitMinutes",
       std::to_string(defaults.maxServerWaitMinutes)},
  };
  std::vector<CommentedIniValue> entries;
  for (const Key& key : keys) {
    entries.push_back({cp932::FromUtf8(key.comment), key.key, key.value});
  }
  return AddMissingIniValues(SettingsPath(programFolder), "Network", entries);
}

}  // namespace zlv
