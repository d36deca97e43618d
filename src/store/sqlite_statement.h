// One prepared SQLite statement: bind, step, read, finalize. Every failure is a StoreError
// that names the database file and SQLite's own explanation.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace zlv {

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters are numbered from 1, as SQLite counts them. Text is bound as UTF-8.
  void Bind(int index, int value);
  void Bind(int index, long long value);
  void Bind(int index, std::string_view utf8);

  // True while a row is ready; false once the statement is done.
  bool Step();
  // Runs a statement that yields no rows.
  void Run();
  // Ready to run again with fresh values.
  void Reset();

  int ColumnInt(int column) const;
  long long ColumnInt64(int column) const;
  bool ColumnIsNull(int column) const;
  std::string ColumnText(int column) const;  // UTF-8; empty for NULL

 private:
  [[noreturn]] void Fail(std::string_view what) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// How long a connection waits for a second program holding the file for a moment.
inline constexpr int kBusyTimeoutMs = 5000;

// Runs one statement that yields no rows.
void ExecuteSql(sqlite3* db, std::string_view sql);

// True when the main database of db (not one attached to it) has the table.
bool HasTable(sqlite3* db, std::string_view table);

// "what: SQLite's message (file)" for a failure on db.
std::string DescribeSqliteError(sqlite3* db, std::string_view what);

}  // namespace zlv
