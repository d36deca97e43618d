#include "run/run_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/net/ca_file.h"
#include "common/program_files.h"
#include "common/response_file.h"

namespace zlv {
namespace {

// Every response passes through the scratch file in db/: a folder that takes no byte (read
// only, full) would make every request of the run fail. One byte written and synced tells.
std::string ScratchFolderProblem(const std::filesystem::path& scratchFile) {
  const int fd = ::open(scratchFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    if (::write(fd, "-", 1) != 1 || ::fsync(fd) != 0) error = errno == 0 ? ENOSPC : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
  }
  RemoveResponseFile(scratchFile);
  if (error == 0) return {};
  return "フォルダー " + scratchFile.parent_path().string() + " に書き込めません（" +
         std::strerror(error) + "）。空き容量と書き込みの権限を確認してください。";
}

}  // namespace

std::filesystem::path ScratchFile(const std::filesystem::path& programFolder) {
  return ProgramFolder(programFolder).RunScratch();
}

std::string RunSettingsProblem(const std::filesystem::path& programFolder,
                               const NetworkSettings& network) {
  const std::filesystem::path settings = SettingsPath(programFolder);
  if (network.portalRoot.empty()) {
    return "配達ポータルの接続先が設定されていません。" +
           SettingText(settings, "Network", "PortalRoot") + " を設定してください。";
  }
  if (!network.caFile.empty()) {
    if (std::string problem = CaFileProblem(network.caFile); !problem.empty())
      return SettingText(settings, "Network", "CaFile") + ": " + problem;
  }
  return ScratchFolderProblem(ProgramFolder(programFolder).RunScratch());
}

}  // namespace zlv
