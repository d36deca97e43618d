/*
 * ReportFile::Prepare resolves and checks the report path before the run. Commit later writes the
 * text to a uniquely named file beside the target, syncs it and renames it onto the target.
 * CreateBeside makes both the throwaway probe in Prepare and the temporary in Commit.
 */
#include "output/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "output/own_files.h"

namespace zlv {

int CreateBeside(const std::filesystem::path& target, std::filesystem::path& created,
                 const std::function<void(const std::string&)>& beforeCreate) {
  std::random_device random;
  // Up to 16 random names are tried; only EEXIST leads to another try, and any other error ends
  // the loop at once.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path name =
        target.parent_path() /
        ("." + target.filename().string() + "." + std::to_string(random() % 1000000) + ".tmp");
    if (beforeCreate) beforeCreate(name.string());
    // O_EXCL fails on any existing name, and O_NOFOLLOW refuses a symlink planted at it.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

std::string ReportFile::Prepare(const ProgramFolder& folder, const std::filesystem::path& path,
                                const FileIdentity& outputFile) {
  // Cleared first, so Ready() is false after any failed check below.
  target_.clear();
  const UserFileTarget chosen = ResolveUserFile(path, "内訳のファイル");
  if (!chosen.problem.empty()) return chosen.problem;
  if (std::string problem = OwnFileProblem(folder, chosen, "内訳のファイル"); !problem.empty())
    return problem;
  // Files are compared by identity, so another path to the output file is refused as well.
  if (chosen.identity == outputFile) {
    return "内訳のファイル " + path.string() +
           " は出力ファイルと同じファイルです。別の名前を指定してください。";
  }
  // A file made and removed again: the folder takes new files now, and a run that is killed
  // leaves nothing behind in it.
  std::filesystem::path probe;
  const int fd = CreateBeside(chosen.target, probe);
  if (fd < 0) {
    return "内訳のファイル " + path.string() + " を書き込めません（" + std::strerror(errno) +
           "）。";
  }
  ::close(fd);
  ::unlink(probe.c_str());
  target_ = chosen.target;
  shown_ = path;
  return {};
}

std::string ReportFile::Commit(const std::string& text) {
  if (target_.empty()) return "内訳のファイルが準備されていません。";
  std::filesystem::path temporary;
  const int fd = CreateBeside(target_, temporary);
  int error = fd < 0 ? errno : 0;
  // The loop goes on until every byte is written, because write may take only part of the text.
  for (std::size_t done = 0; error == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0)
      error = errno;
    else
      done += static_cast<std::size_t>(n);
  }
  // The bytes reach the disk before the file takes the target's name.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // A close failure is reported only when nothing failed before it.
  if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    // The temporary is removed whenever one was made; the target has not been replaced.
    if (fd >= 0) ::unlink(temporary.c_str());
    return "内訳のファイル " + shown_.string() + " を書き込めませんでした（" +
           std::strerror(error) + "）。";
  }
  return {};
}

}  // namespace zlv
