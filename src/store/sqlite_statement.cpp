/*
 * Wraps SQLite's prepare, bind, step and column calls so that every failure becomes a StoreError
 * built by DescribeSqliteError, carrying the given text, SQLite's message for the connection and
 * the main database file's name. ExecuteSql and HasTable are one-statement helpers on top of
 * SqliteStatement, whose statement is finalized when the object goes out of scope, including when
 * Fail throws from a later call.
 */
#include "store/sqlite_statement.h"

#include <sqlite3.h>

#include "store/store.h"

namespace zlv {

void ExecuteSql(sqlite3* db, std::string_view sql) {
  SqliteStatement statement(db, sql);
  statement.Run();
}

bool HasTable(sqlite3* db, std::string_view table) {
  SqliteStatement query(db, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?");
  query.Bind(1, table);
  // The first row means the table exists; only type 'table' counts, so a view or index of that
  // name gives false.
  return query.Step();
}

std::string DescribeSqliteError(sqlite3* db, std::string_view what) {
  std::string message(what);
  message += ": ";
  // A null connection is reported as out of memory, the case in which sqlite3_open_v2 gives no
  // handle.
  message += db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  if (db != nullptr) {
    // An in-memory or temporary database has an empty file name, so no parentheses are added for
    // it.
    if (const char* file = sqlite3_db_filename(db, "main"); file != nullptr && *file != '\0') {
      message += " (";
      message += file;
      message += ")";
    }
  }
  return message;
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    // The destructor does not run when the constructor throws, so whatever prepare left is
    // finalized here and stmt_ cleared.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    Fail("データベースの命令を準備できません");
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

void SqliteStatement::Bind(int index, int value) {
  if (sqlite3_bind_int(stmt_, index, value) != SQLITE_OK) Fail("値を渡せません");
}

void SqliteStatement::Bind(int index, long long value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail("値を渡せません");
}

void SqliteStatement::Bind(int index, std::string_view utf8) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may point at a temporary, such as the
  // ToUtf8 results store.cpp passes, that dies right after Bind.
  if (sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    Fail("値を渡せません");
  }
}

bool SqliteStatement::Step() {
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      // Any other code, such as busy after the timeout or a constraint failure, throws; Fail never
      // returns, so no value is needed after the switch.
      Fail("データベースの命令が失敗しました");
  }
}

void SqliteStatement::Run() {
  while (Step()) {
  }
}

void SqliteStatement::Reset() {
  // Reset alone keeps the old bindings; clearing them makes any parameter not bound again read as
  // NULL.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::ColumnInt(int column) const { return sqlite3_column_int(stmt_, column); }

long long SqliteStatement::ColumnInt64(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

bool SqliteStatement::ColumnIsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string SqliteStatement::ColumnText(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  // The byte count is read after the text call, so it measures the UTF-8 form and keeps embedded
  // NUL bytes.
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

void SqliteStatement::Fail(std::string_view what) const {
  throw StoreError(DescribeSqliteError(db_, what));
}

}  // namespace zlv
