#pragma once
// The versioned schema files of migrations/, compiled in, and the plan of what a database still needs.
// Each engine runs the plan itself (sqlite_migrations.cpp, postgres_db.cpp) in one transaction.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kop::cloud {

struct Migration {
  int version = 0;
  std::string name;  // the file name, recorded beside the version
  std::string_view sql;
};

// The files of one folder of migrations/ ("sqlite-profiles", "postgres"), by version. Throws
// std::logic_error when two files share a version or a name has no leading number.
std::vector<Migration> migrationsOf(std::string_view folder);

// The migrations a database with these applied versions still needs, in order. Throws
// std::runtime_error when the database records a version this binary does not know: a newer server has
// run on it, and writing with an older schema in mind could lose data.
std::vector<Migration> pendingMigrations(const std::vector<Migration>& all, const std::set<int>& applied);

class SqliteDb;
// Brings one SQLite database up to date; returns how many files ran.
int applySqliteMigrations(SqliteDb& db, std::string_view folder);

}  // namespace kop::cloud
