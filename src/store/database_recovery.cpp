#include "store/database_recovery.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/file_identity.h"
#include "common/regular_file.h"
#include "store/sqlite_statement.h"
#include "store/store.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstalledRole = "インストールされたデータベース";
// The installed database is about 2.5 MB; a copy far larger than that is not the program's.
constexpr std::uintmax_t kMaxInstalledBytes = 1024ull * 1024 * 1024;
// The companions SQLite keeps beside a database: they belong to the broken file, and a journal
// left behind would be rolled back into its replacement.
constexpr const char* kCompanions[] = {"-journal", "-wal", "-shm"};

// A connection closed however the step that opened it ends.
struct ClosingConnection {
  ~ClosingConnection() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

// A URI naming file with the given parameters; every byte but the plainest escaped, so that no
// '?' or '#' in a folder name is taken for a parameter.
std::string Uri(const fs::path& file, std::string_view parameters) {
  std::string uri = "file:";
  for (unsigned char c : fs::absolute(file).string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '-' || c == '_' || c == '.') {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "?" + std::string(parameters);
}

bool IsDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// The broken file as it lies: immutable, so that SQLite neither locks it nor reads or rolls
// back a journal beside it (we hold the folder's lock; nobody writes it meanwhile).
bool OpenBroken(const fs::path& file, ClosingConnection& connection) {
  if (sqlite3_open_v2(Uri(file, "immutable=1").c_str(), &connection.db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    return false;
  }
  // A file cut shorter than its header says is refused as a whole otherwise; with this SQLite
  // reads the pages that are there. The connection is read-only: nothing is written.
  sqlite3_exec(connection.db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
  return true;
}

void KeepRow(sqlite3_stmt* stmt, std::map<long long, std::string>& rows) {
  if (sqlite3_column_type(stmt, 1) != SQLITE_TEXT) return;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
  const int bytes = sqlite3_column_bytes(stmt, 1);
  if (text == nullptr || bytes == 0) return;
  rows.emplace(sqlite3_column_int64(stmt, 0), std::string(text, static_cast<std::size_t>(bytes)));
}

// The history row with the least ID at or after a given one, each found by a seek of its own
// from the table's root, so that a damaged page costs only the rows on it.
class HistorySeek {
 public:
  enum class Result { kFailed, kFound, kEnd };

  explicit HistorySeek(sqlite3* db) {
    if (sqlite3_prepare_v2(db, "SELECT ID, ShopID FROM T00_DATA WHERE ID >= ? ORDER BY ID LIMIT 1",
                           -1, &stmt_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
    }
  }
  ~HistorySeek() { sqlite3_finalize(stmt_); }
  HistorySeek(const HistorySeek&) = delete;
  HistorySeek& operator=(const HistorySeek&) = delete;
  bool Usable() const { return stmt_ != nullptr; }

  // On kFound the row's ID is in found, and the row in rows when given (if it holds a shop ID).
  Result From(long long from, long long& found, std::map<long long, std::string>* rows) {
    sqlite3_reset(stmt_);
    sqlite3_bind_int64(stmt_, 1, from);
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_DONE) return Result::kEnd;
    if (code != SQLITE_ROW) return Result::kFailed;
    found = sqlite3_column_int64(stmt_, 0);
    if (rows != nullptr) KeepRow(stmt_, *rows);
    return Result::kFound;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Where the walk goes on after a seek from failedFrom failed: the least start from which a seek
// gets through again (probed in growing steps, then narrowed); nullopt when none does.
std::optional<long long> PastTheDamage(HistorySeek& seek, long long failedFrom) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  long long failed = failedFrom, found = 0;
  HistorySeek::Result result = HistorySeek::Result::kFailed;
  for (long long step = 1; result == HistorySeek::Result::kFailed; step *= 2) {
    if (failed > kMax - step) return std::nullopt;
    result = seek.From(failed + step, found, nullptr);
    if (result == HistorySeek::Result::kFailed) failed += step;
    if (step > kMax / 2) break;
  }
  if (result != HistorySeek::Result::kFound) return std::nullopt;
  long long low = failed + 1, high = found;  // a seek from high gets through
  while (low < high) {
    const long long middle = low + (high - low) / 2;
    long long at = 0;
    if (seek.From(middle, at, nullptr) == HistorySeek::Result::kFound) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return high;
}

// The history in ID order, as much of it as can be read. Every step moves to a greater ID, so
// the walk ends however the file is damaged. The ShopID index, where it is readable, gives rows
// the table has lost.
std::map<long long, std::string> ReadHistory(sqlite3* db) {
  std::map<long long, std::string> rows;
  HistorySeek seek(db);
  long long from = std::numeric_limits<long long>::min();
  while (seek.Usable()) {
    long long found = 0;
    const HistorySeek::Result result = seek.From(from, found, &rows);
    if (result == HistorySeek::Result::kEnd) break;
    if (result == HistorySeek::Result::kFound) {
      if (found == std::numeric_limits<long long>::max()) break;
      from = found + 1;
      continue;
    }
    const std::optional<long long> next = PastTheDamage(seek, from);
    if (!next) break;
    from = *next;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT ID, ShopID FROM T00_DATA INDEXED BY T00_DATA_ShopID "
                         "ORDER BY ShopID",
                         -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) KeepRow(stmt, rows);
  }
  sqlite3_finalize(stmt);
  return rows;
}

std::optional<std::string> ReadRunFile(sqlite3* db) {
  std::optional<std::string> file;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT OutFile FROM T90_RUN LIMIT 1", -1, &stmt, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (text != nullptr) file = text;
  }
  sqlite3_finalize(stmt);
  return file;
}

// Copies the installed database to part, a new file of this user's alone.
void CopyInstalled(const fs::path& installed, const fs::path& part) {
  const RegularFile source = RegularFile::Open(installed, kMaxInstalledBytes, kInstalledRole);
  if (!source.IsOpen()) throw StoreError(source.Problem());
  const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    throw StoreError("作業用のファイル " + part.string() + " を作れません（" +
                     std::strerror(errno) + "）");
  }
  char buffer[64 * 1024];
  std::string failure;
  for (;;) {
    const ssize_t n = ::read(source.Descriptor(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = std::string(kInstalledRole) + " " + installed.string() + " を読み込めません（" +
                std::strerror(errno) + "）";
      break;
    }
    if (n == 0) break;
    for (ssize_t written = 0; written < n && failure.empty();) {
      const ssize_t w = ::write(out, buffer + written, static_cast<size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) failure = part.string() + " に書き込めません（" + std::strerror(errno) + "）";
      if (w > 0) written += w;
    }
    if (!failure.empty()) break;
  }
  if (failure.empty() && ::fsync(out) != 0)
    failure = part.string() + " に書き込めません（" + std::string(std::strerror(errno)) + "）";
  ::close(out);
  if (!failure.empty()) throw StoreError(failure);
}

// Inserts the rows into part's history in their order, as the bytes they were (no shop twice);
// how many it took.
long long CarryOver(const fs::path& part, const std::map<long long, std::string>& rows) {
  ClosingConnection connection;
  if (sqlite3_open_v2(part.c_str(), &connection.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    throw StoreError(DescribeSqliteError(connection.db, "データベースファイルを開けません"));
  sqlite3* db = connection.db;
  ExecuteSql(db, "BEGIN IMMEDIATE");
  long long carried = 0;
  try {
    SqliteStatement insert(db, "INSERT OR IGNORE INTO T00_DATA (ShopID) VALUES (?)");
    for (const auto& entry : rows) {
      insert.Bind(1, std::string_view(entry.second));
      insert.Run();
      carried += sqlite3_changes(db);
      insert.Reset();
    }
    ExecuteSql(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return carried;
}

// Renames from to to unless to exists; false with errno set otherwise.
bool MoveWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without it: a hard link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  return ::unlink(from.c_str()) == 0;
}

bool Exists(const fs::path& file) {
  struct stat status {};
  return ::lstat(file.c_str(), &status) == 0;
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Moves the database and its companions to aside; on failure puts back what it moved.
void SetAside(const fs::path& database, const fs::path& aside) {
  if (!MoveWithoutReplacing(database, aside)) {
    throw StoreError("データベース " + database.string() + " を " + aside.string() +
                     " に移せません（" + std::strerror(errno) + "）");
  }
  std::vector<std::string> moved;
  for (const char* companion : kCompanions) {
    const fs::path from = database.string() + companion;
    if (!Exists(from)) continue;
    if (!MoveWithoutReplacing(from, aside.string() + companion)) {
      const std::string reason = std::strerror(errno);
      for (const std::string& back : moved)
        MoveWithoutReplacing(aside.string() + back, database.string() + back);
      MoveWithoutReplacing(aside, database);
      throw StoreError("データベースの付属ファイル " + from.string() + " を移せません（" + reason +
                       "）");
    }
    moved.emplace_back(companion);
  }
}

}  // namespace

DatabaseDamage ExamineDatabase(const fs::path& database) {
  DatabaseDamage damage;
  const RegularFile file =
      RegularFile::Open(database, std::numeric_limits<std::uintmax_t>::max(), "データベース");
  if (!file.IsOpen()) {
    damage.problem = file.Problem();
    return damage;
  }
  if (file.Size() == 0) {
    damage.broken = true;
    damage.reason = "空のファイルです（0 バイト）";
    return damage;
  }
  ClosingConnection connection;
  // As the program opens it: read-write, never created.
  const int opened =
      sqlite3_open_v2(database.c_str(), &connection.db, SQLITE_OPEN_READWRITE, nullptr);
  if (opened != SQLITE_OK) {
    damage.broken = IsDamage(opened);
    const std::string text = DescribeSqliteError(connection.db, "データベースファイルを開けません");
    (damage.broken ? damage.reason : damage.problem) = text;
    return damage;
  }
  sqlite3_busy_timeout(connection.db, 5000);
  sqlite3_stmt* stmt = nullptr;
  int code = sqlite3_prepare_v2(connection.db,
                                "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                "AND name IN ('T00_DATA', 'T01_AREA', 'T02_CITY', 'T03_POST'))",
                                -1, &stmt, nullptr);
  long long tables = 0;
  if (code == SQLITE_OK && (code = sqlite3_step(stmt)) == SQLITE_ROW) {
    tables = sqlite3_column_int64(stmt, 0);
    code = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  std::string check;
  if (code == SQLITE_OK && tables > 0) {
    stmt = nullptr;
    code = sqlite3_prepare_v2(connection.db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
    if (code == SQLITE_OK && (code = sqlite3_step(stmt)) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      check = text != nullptr ? text : "";
      code = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
  }
  if (code != SQLITE_OK) {
    damage.broken = IsDamage(code);
    const std::string text = DescribeSqliteError(connection.db, "データベースを読めません");
    (damage.broken ? damage.reason : damage.problem) = text;
    return damage;
  }
  if (tables == 0) {
    damage.broken = true;
    damage.reason = "このプログラムの表がひとつもありません";
  } else if (check != "ok") {
    damage.broken = true;
    // SQLite's check lists its findings on lines of their own.
    for (char& c : check)
      if (c == '\n' || c == '\r') c = ' ';
    damage.reason = "データベースが壊れています（" + check.substr(0, 200) + "）";
  }
  return damage;
}

fs::path SetAsideName(const fs::path& database, std::chrono::system_clock::time_point now,
                      int attempt) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = database.string() + ".broken-" + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name;
}

DatabaseRecovery RecoverDatabase(const fs::path& database, const fs::path& installed,
                                 std::chrono::system_clock::time_point now) {
  const RegularFile broken =
      RegularFile::Open(database, std::numeric_limits<std::uintmax_t>::max(), "データベース");
  if (!broken.IsOpen()) throw StoreError(broken.Problem());
  const auto installedIdentity = IdentityOf(installed);
  if (installedIdentity && installedIdentity == IdentityOfDescriptor(broken.Descriptor())) {
    throw StoreError("このフォルダのデータベース " + database.string() +
                     " がインストールされたデータベースそのものです。始め直す元がありません。"
                     "プログラムを入れ直してください");
  }

  DatabaseRecovery recovery;
  std::map<long long, std::string> history;
  if (broken.Size() > 0) {
    ClosingConnection connection;
    if (OpenBroken(database, connection)) {
      history = ReadHistory(connection.db);
      recovery.interruptedRunFile = ReadRunFile(connection.db);
    }
  }

  const fs::path part = database.string() + "." + std::to_string(::getpid()) + ".recovering";
  std::error_code ignored;
  try {
    CopyInstalled(installed, part);
    recovery.historyRows = CarryOver(part, history);
  } catch (...) {
    fs::remove(part, ignored);
    throw;
  }

  for (int attempt = 1;; ++attempt) {
    recovery.setAside = SetAsideName(database, now, attempt);
    if (!Exists(recovery.setAside)) break;
  }
  try {
    SetAside(database, recovery.setAside);
  } catch (...) {
    fs::remove(part, ignored);
    throw;
  }
  if (!MoveWithoutReplacing(part, database)) {
    const std::string reason = std::strerror(errno);
    fs::remove(part, ignored);
    for (const char* companion : kCompanions) {
      MoveWithoutReplacing(recovery.setAside.string() + companion, database.string() + companion);
    }
    MoveWithoutReplacing(recovery.setAside, database);
    throw StoreError("新しいデータベースを " + database.string() + " に置けません（" + reason +
                     "）");
  }
  SyncFolder(database.parent_path());
  return recovery;
}

std::string DescribeRecovery(const DatabaseRecovery& recovery, const fs::path& installed) {
  std::string text = "壊れたデータベースを " + recovery.setAside.string() +
                     " として残し、インストールされたデータベース " + installed.string() +
                     " から始め直しました。書き出した店舗の履歴のうち、読めた " +
                     std::to_string(recovery.historyRows) + " 件を引き継ぎました。";
  if (recovery.interruptedRunFile) {
    text += "壊れたデータベースに記録されていた中断した取得は続けられません（出力ファイル " +
            *recovery.interruptedRunFile + " はそのまま残っています）。";
  } else {
    text +=
        "壊れたデータベースで中断した取得があった場合、それは続けられません（出力ファイルは"
        "そのまま残っています）。";
  }
  return text;
}

}  // namespace zlv
