/*
 * Keeps a report file as an open temporary file beside its target until the text is committed by a
 * rename. Prepare checks the path and then creates the temporary with CreateBeside. Commit writes,
 * syncs and renames it. Discard is reached from the destructor, from a move onto the object, from
 * a new Prepare and from a failed Commit, and it closes and removes a temporary that was never
 * committed.
 */
#include "scrape/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "scrape/own_files.h"

namespace zlv {

int CreateBeside(const std::filesystem::path& target, std::filesystem::path& created) {
  std::random_device random;
  // Up to 16 random names are tried. Only a name that already exists leads to another try; any
  // other error ends at once with errno set.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path name =
        target.parent_path() /
        ("." + target.filename().string() + "." + std::to_string(random() % 1000000) + ".tmp");
    // O_EXCL and O_NOFOLLOW make the open fail rather than reuse an existing file or follow a link
    // at that name.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

ReportFile::~ReportFile() { Discard(); }

ReportFile::ReportFile(ReportFile&& other) noexcept { *this = std::move(other); }

ReportFile& ReportFile::operator=(ReportFile&& other) noexcept {
  if (this != &other) {
    Discard();
    // The other object is left without a descriptor, so its destructor does not remove the file
    // this object now owns.
    fd_ = std::exchange(other.fd_, -1);
    temporary_ = std::move(other.temporary_);
    target_ = std::move(other.target_);
    shown_ = std::move(other.shown_);
  }
  return *this;
}

void ReportFile::Discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temporary_.c_str());
  fd_ = -1;
}

std::string ReportFile::Prepare(const ProgramFolder& folder, const std::filesystem::path& path,
                                const FileIdentity& outputFile) {
  // Any earlier temporary is closed and removed first, so if a later check fails the object stays
  // not ready.
  Discard();
  const UserFileTarget chosen = ResolveUserFile(path, "内訳のファイル");
  if (!chosen.problem.empty()) return chosen.problem;
  if (std::string problem = OwnFileProblem(folder, chosen, "内訳のファイル"); !problem.empty())
    return problem;
  if (chosen.identity == outputFile) {
    return "内訳のファイル " + path.string() +
           " は出力ファイルと同じファイルです。別の名前を指定してください。";
  }
  std::filesystem::path created;
  const int fd = CreateBeside(chosen.target, created);
  if (fd < 0) {
    return "内訳のファイル " + path.string() + " を書き込めません（" + std::strerror(errno) + "）。";
  }
  fd_ = fd;
  temporary_ = created;
  target_ = chosen.target;
  shown_ = path;
  return {};
}

std::string ReportFile::Commit(const std::string& text) {
  if (fd_ < 0) return "内訳のファイルが準備されていません。";
  std::size_t done = 0;
  int error = 0;
  // write may take only part of the text, so the loop carries on from done until all bytes are out
  // or an error is seen.
  while (done < text.size() && error == 0) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0) error = errno;
    else done += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd_) != 0) error = errno;
  // The rename comes only after fsync succeeded, so the target is replaced only by the complete,
  // synced text.
  if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    Discard();
    return "内訳のファイル " + shown_.string() + " を書き込めませんでした（" + std::strerror(error) +
           "）。";
  }
  ::close(fd_);
  fd_ = -1;
  return {};
}

}  // namespace zlv
