// zelvino-cli config: the [Network] settings shown, and one of them set, as the window's
// connection dialog does, for a machine without a display.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/folder_in_use.h"
#include "cli/program_folder.h"
#include "common/folder_lock.h"
#include "common/net/ca_file.h"
#include "common/settings.h"

namespace zlv::cli {
namespace {

// The keys, their kinds and a number's range are the settings reader's own (kNetworkKeys).
using Key = NetworkKey;
using Kind = NetworkKeyKind;

const Key* FindKey(const std::string& name) {
  for (const Key& key : kNetworkKeys) {
    if (name == key.name) return &key;
  }
  return nullptr;
}

// Why value cannot be written under key, for the user; empty when it can. An empty value is
// always allowed: it means the default.
std::string ValueProblem(const Key& key, const std::string& value,
                         const std::filesystem::path& file) {
  if (value.empty()) return {};
  if (std::string tooLong = SettingLengthProblem(file, "Network", key.name, value);
      !tooLong.empty())
    return tooLong;
  const std::string prefix = SettingText(file, "Network", key.name);
  switch (key.kind) {
    case Kind::kRoot:
      return IsAcceptableRoot(value) ? std::string()
                                     : prefix + " は https の URL でなければなりません: " + value;
    case Kind::kFile: {
      const std::string why = CaFileProblem(value);
      return why.empty() ? why : prefix + ": " + why;
    }
    case Kind::kNumber:
      return WholeNumberProblem(file, *NetworkNumberRange(key.name), value);
  }
  return {};
}

}  // namespace

int ConfigCommand(const std::vector<std::string>& args) {
  std::optional<std::string> home;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--home") {
      if (i + 1 == args.size()) throw UsageError("オプション '--home' には値が必要です");
      home = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      throw UsageError("不明なオプション '" + args[i] + "' です");
    } else if (positional.size() == 2) {
      throw UsageError("余分な引数 '" + args[i] + "' があります");
    } else {
      positional.push_back(args[i]);
    }
  }
  const std::filesystem::path folder = ProgramFolderPath(home);
  const std::filesystem::path file = SettingsPath(folder);
  const Key* key = nullptr;
  if (!positional.empty()) {
    key = FindKey(positional[0]);
    if (!key)
      throw UsageError(SettingText(file, "Network", positional[0]) + " というキーはありません");
  }

  if (positional.size() < 2) {
    const SettingsFileRead read = ReadSettingsFile(file);
    if (!read.refusal.empty()) {
      std::fprintf(stderr, "zelvino-cli config: %s\n", read.refusal.c_str());
      return kExitFailed;
    }
    const std::string bytes = read.bytes.value_or(std::string());
    const auto value = [&](const char* name) {
      // As the run takes them: ASCII roots and numbers, CaFile a path in the system's bytes.
      return FindIniValue(bytes, "Network", name).value_or("");
    };
    if (key) {
      std::printf("%s\n", value(key->name).c_str());
    } else {
      std::printf("%s\n[Network]\n", file.c_str());
      for (const Key& each : kNetworkKeys)
        std::printf("%s=%s\n", each.name, value(each.name).c_str());
    }
    return std::fflush(stdout) == 0 ? kExitRows : kExitFailed;
  }

  const std::string& value = positional[1];
  if (value.find_first_of("\r\n") != std::string::npos) {
    throw UsageError("値に改行は使えません");
  }
  if (const std::string problem = ValueProblem(*key, value, file); !problem.empty()) {
    std::fprintf(stderr, "zelvino-cli config: %s\n", problem.c_str());
    return kExitUsage;
  }
  // Held until the command returns: the window writes the same file when it ends.
  const FolderLock lock(folder, LockHolder::kCommandLine);
  if (lock.state() == FolderLock::State::kNoFolder) {
    std::fprintf(stderr, "zelvino-cli config: db フォルダがありません: %s\n",
                 file.parent_path().c_str());
    return kExitFailed;
  }
  if (const std::string problem = FolderLockProblem(lock, folder.string()); !problem.empty()) {
    std::fprintf(stderr, "zelvino-cli config: %s\n", problem.c_str());
    return kExitFailed;
  }
  if (std::string problem; !WriteIniValue(file, "Network", key->name, value, &problem)) {
    std::fprintf(stderr, "zelvino-cli config: %s に書き込めませんでした: %s\n",
                 SettingText(file, "Network", key->name).c_str(), problem.c_str());
    return kExitFailed;
  }
  return kExitRows;
}

}  // namespace zlv::cli
