/*
 * Wraps the SQLite C API so that failures in opening, preparing, stepping and exec become
 * exceptions and handles are released by destructors. A statement is prepared, bound, stepped and
 * read column by column, then reset if it is to run again. Parameters count from 1, columns from
 * 0.
 */
#include "sqlite_db.h"

#include <stdexcept>

#include <sqlite3.h>

namespace kop::cloud {

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("sqlite prepare failed: ") + sqlite3_errmsg(db));
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

SqliteStatement& SqliteStatement::bind(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may be gone before step().
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

bool SqliteStatement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Copied before the reset, as later SQLite calls may overwrite the message buffer.
  std::string message = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  throw std::runtime_error("sqlite step failed: " + message);
}

void SqliteStatement::reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset alone keeps the old bindings; once cleared, an unbound parameter reads as NULL.
  sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::text(int column) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // NULL becomes an empty string; use isNull to tell them apart.
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

SqliteDb::SqliteDb(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // A failed open can still leave a handle to close; closing a null one does nothing.
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + file.string() + ": " + message);
  }
  // A lock held by another connection is waited for up to 5000 ms before the call fails.
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=FULL");
  // This setting belongs to the connection, not the file, so it is made at each open.
  exec("PRAGMA foreign_keys=ON");
}

// Statements must be destroyed first: sqlite3_close refuses a connection that still has
// unfinalized ones.
SqliteDb::~SqliteDb() { sqlite3_close(db_); }

void SqliteDb::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("sqlite: " + message);
  }
}

int SqliteDb::changes() const { return sqlite3_changes(db_); }

bool SqliteDb::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace kop::cloud
