/*
 * Brings an SQLite database to the schema version of the migrations compiled into the program. The
 * files of a folder are numbered by their leading digits and sorted, the versions recorded in the
 * database are subtracted, and the rest run in order. The whole run is one transaction, so a
 * failure leaves the database as it was.
 */
#include "migrations.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "compiled_migrations.h"
#include "sqlite_db.h"

namespace kop::cloud {
namespace {

int versionOf(std::string_view fileName) {
  std::size_t digits = 0;
  while (digits < fileName.size() && std::isdigit(static_cast<unsigned char>(fileName[digits]))) ++digits;
  // Six digits at most, so std::stoi cannot overflow an int; "0012_x.sql" gives 12.
  if (digits == 0 || digits > 6) throw std::logic_error("migration without a version: " + std::string(fileName));
  return std::stoi(std::string(fileName.substr(0, digits)));
}

}  // namespace

std::vector<Migration> migrationsOf(std::string_view folder) {
  std::vector<Migration> out;
  for (const auto& f : compiledMigrationFiles()) {
    if (f.folder != folder) continue;
    out.push_back({versionOf(f.fileName), std::string(f.fileName), f.sql});
  }
  std::sort(out.begin(), out.end(), [](const Migration& a, const Migration& b) { return a.version < b.version; });
  // After sorting, equal versions are neighbours, so comparing pairs finds them.
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (out[i].version == out[i - 1].version)
      throw std::logic_error("two migrations with version " + std::to_string(out[i].version) + " in " +
                             std::string(folder));
  }
  return out;
}

// With versions 1, 2 and 3 known and 1 and 3 applied, only 2 is returned. An applied version 4
// throws, because this program cannot know what that schema looks like.
std::vector<Migration> pendingMigrations(const std::vector<Migration>& all, const std::set<int>& applied) {
  for (int v : applied) {
    bool known = std::any_of(all.begin(), all.end(), [v](const Migration& m) { return m.version == v; });
    if (!known)
      throw std::runtime_error("the database has schema version " + std::to_string(v) +
                               ", which this server does not know; run a newer server");
  }
  std::vector<Migration> out;
  for (const auto& m : all)
    if (!applied.count(m.version)) out.push_back(m);
  return out;
}

int applySqliteMigrations(SqliteDb& db, std::string_view folder) {
  const auto all = migrationsOf(folder);
  // IMMEDIATE takes the write lock first, so two processes opening one file cannot both apply a version.
  db.exec("BEGIN IMMEDIATE");
  try {
    db.exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL DEFAULT (datetime('now')))");
    std::set<int> applied;
    SqliteStatement q(db.handle(), "SELECT version FROM schema_migrations");
    while (q.step()) applied.insert(static_cast<int>(q.integer(0)));
    const auto pending = pendingMigrations(all, applied);
    SqliteStatement record(db.handle(), "INSERT INTO schema_migrations (version, name) VALUES (?1, ?2)");
    for (const auto& m : pending) {
      // Runs inside the open transaction, so a migration must not contain BEGIN or COMMIT of its
      // own.
      db.exec(std::string(m.sql).c_str());
      record.bind(1, std::int64_t{m.version}).bind(2, m.name);
      record.step();
      record.reset();
    }
    db.exec("COMMIT");
    return static_cast<int>(pending.size());
  } catch (...) {
    // Checked first, because SQLite may already have rolled back by itself; a failing ROLLBACK
    // would hide the original error.
    if (db.inTransaction()) db.exec("ROLLBACK");
    throw;
  }
}

}  // namespace kop::cloud
