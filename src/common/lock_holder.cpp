#include "common/lock_holder.h"

#include <signal.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace zlv {
namespace {

// /proc/locks lists one line per lock; on a busy system it is long, but never this long.
constexpr std::size_t kMaxProcLocksBytes = 16 * 1024 * 1024;

std::optional<std::string> ReadProcLocks() {
  std::ifstream in("/proc/locks", std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxProcLocksBytes) break;
  }
  return text;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "fe:00:10953212": the device's major and minor in hex, the inode in decimal.
bool ParseFileId(std::string_view id, unsigned& major, unsigned& minor, unsigned long long& inode) {
  const std::size_t first = id.find(':');
  const std::size_t second = first == std::string_view::npos ? first : id.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  return ParseNumber(id.substr(0, first), major, 16) &&
         ParseNumber(id.substr(first + 1, second - first - 1), minor, 16) &&
         ParseNumber(id.substr(second + 1), inode);
}

}  // namespace

std::vector<long> FlockHolders(std::string_view procLocks, dev_t dev, ino_t ino, bool anyDevice) {
  std::vector<long> holders;
  std::istringstream lines{std::string(procLocks)};
  std::string line;
  while (std::getline(lines, line)) {
    // "1: FLOCK  ADVISORY  WRITE 6496 fe:00:10953212 0 EOF"; a waiter has "->" after the number.
    std::istringstream fields(line);
    const std::vector<std::string> words{std::istream_iterator<std::string>(fields),
                                         std::istream_iterator<std::string>()};
    if (words.size() < 6 || words[1] != "FLOCK") continue;
    long pid = 0;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
    if (!ParseNumber(words[4], pid) || pid <= 0 || !ParseFileId(words[5], major, minor, inode))
      continue;
    if (inode != static_cast<unsigned long long>(ino)) continue;
    if (!anyDevice && (major != ::major(dev) || minor != ::minor(dev))) continue;
    holders.push_back(pid);
  }
  return holders;
}

std::optional<uid_t> ProcessUid(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // "Uid:\treal\teffective\tsaved\tfile system"
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    unsigned long real = 0;
    unsigned long effective = 0;
    if (fields >> real >> effective) return static_cast<uid_t>(effective);
    return std::nullopt;
  }
  return std::nullopt;
}

LockHolderIdentity IdentifyLockHolder(dev_t dev, ino_t ino, const LockNoteClaim& note) {
  LockHolderIdentity holder;
  if (const std::optional<std::string> locks = ReadProcLocks()) {
    const std::vector<long> listed = FlockHolders(*locks, dev, ino);
    if (!listed.empty()) {
      holder.pid = listed.front();
    } else if (note.pid > 0) {
      const std::vector<long> sameInode = FlockHolders(*locks, dev, ino, true);
      if (std::find(sameInode.begin(), sameInode.end(), note.pid) != sameInode.end())
        holder.pid = note.pid;
    }
    if (holder.pid > 0 && holder.pid == note.pid) holder.kind = note.kind;
  } else if (note.pid > 0 && (::kill(static_cast<pid_t>(note.pid), 0) == 0 || errno == EPERM)) {
    // No /proc: the note is all there is, as long as its process lives.
    holder.pid = note.pid;
    holder.kind = note.kind;
  }
  if (holder.pid <= 0) return holder;
  holder.uid = ProcessUid(holder.pid);
  if (holder.uid) {
    holder.anotherUser = *holder.uid != ::geteuid();
  } else {
    const int refusal = ::kill(static_cast<pid_t>(holder.pid), 0) == 0 ? 0 : errno;
    // The kernel keeps listing the process that took the lock after it ended, while a child it
    // handed the descriptor to holds it on (`flock DIR sleep`): nobody to name.
    if (refusal == ESRCH) return {};
    // /proc hides other users' processes (hidepid): signalling is refused only to them.
    holder.anotherUser = refusal == EPERM;
  }
  return holder;
}

}  // namespace zlv
