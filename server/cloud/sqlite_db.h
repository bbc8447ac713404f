#pragma once
// A thin owner of one SQLite connection and its prepared statements. Not thread-safe:
// each user guards its connection itself.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kop::cloud {

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, const char* sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  SqliteStatement& bind(int index, const std::string& text);
  SqliteStatement& bind(int index, std::int64_t value);
  // true while a row is available; throws on errors.
  bool step();
  void reset();  // ready for new bindings
  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDb {
 public:
  // Opens (creating) the file in WAL mode with synchronous=FULL: a committed
  // transaction has reached the disk before commit() returns.
  explicit SqliteDb(const std::filesystem::path& file);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  void exec(const char* sql);
  sqlite3* handle() { return db_; }
  int changes() const;
  bool inTransaction() const;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kop::cloud
