/*
 * A bounded pool lends database connections to callers, and the schema is brought up to date
 * through the same lending path. A lease takes an idle connection or reserves room for a new one,
 * runs the caller's work outside the lock, then returns the connection or drops its place in the
 * count. The open count covers idle, leased and still-opening connections and is guarded by the
 * mutex together with the idle list.
 */
#include "postgres_db.h"

#include <set>
#include <stdexcept>

#include <pqxx/pqxx>

#include "migrations.h"

namespace kop::cloud {
namespace {

// Any fixed number: the processes of one deployment agree on it to take turns at migrating.
constexpr long long kMigrationLockKey = 0x6b6f7072617475;

}  // namespace

bool isPostgresUrl(const std::string& url) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

std::string redactedDatabaseUrl(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return "(database)";
  auto at = url.find('@', scheme + 3);
  auto slash = url.find('/', scheme + 3);
  // An @ after the first slash belongs to the path, not to user info, so there is no name or
  // password part to mask. The query is cut off here and below, as it can carry connection
  // parameters such as a password.
  if (at == std::string::npos || (slash != std::string::npos && at > slash)) return url.substr(0, url.find('?'));
  std::string userInfo = url.substr(scheme + 3, at - scheme - 3);
  auto colon = userInfo.find(':');
  // The user name stays readable: "app:pw" becomes "app:***", while "app" alone is left as it is.
  if (colon != std::string::npos) userInfo = userInfo.substr(0, colon) + ":***";
  std::string rest = url.substr(at);
  return url.substr(0, scheme + 3) + userInfo + rest.substr(0, rest.find('?'));
}

PostgresPool::PostgresPool(std::string url, int size, std::chrono::milliseconds leaseWait)
    : url_(std::move(url)), redacted_(redactedDatabaseUrl(url_)), size_(size < 1 ? 1 : size), leaseWait_(leaseWait) {
  // Opening one connection now makes a bad URL or an unreachable server fail at construction
  // instead of at the first request.
  idle_.push_back(open());
  open_ = 1;
}

PostgresPool::~PostgresPool() = default;

std::unique_ptr<pqxx::connection> PostgresPool::open() {
  try {
    return std::make_unique<pqxx::connection>(url_);
  } catch (const std::exception& e) {
    // libpq's message names the host and the reason, never the password.
    throw std::runtime_error("cannot connect to " + redacted_ + ": " + e.what());
  }
}

// Work must not call run again on the same pool while it holds its lease: with a size of 1 the
// inner call would wait out leaseWait and throw.
void PostgresPool::run(const std::function<void(pqxx::connection&)>& work) {
  std::unique_ptr<pqxx::connection> c;
  {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, leaseWait_, [&] { return !idle_.empty() || open_ < size_; }))
      throw std::runtime_error("no database connection came free");
    if (!idle_.empty()) {
      c = std::move(idle_.back());
      idle_.pop_back();
    } else {
      ++open_;  // reserved before opening, so the pool never exceeds its size
    }
  }
  try {
    // Connecting happens outside the lock, so a slow server does not hold up callers returning or
    // taking other connections.
    if (!c) c = open();
    work(*c);
  } catch (...) {
    // If open threw, c is null, and giveBack then cancels the reservation made above.
    giveBack(std::move(c));
    throw;
  }
  giveBack(std::move(c));
}

void PostgresPool::giveBack(std::unique_ptr<pqxx::connection> c) {
  std::lock_guard lock(mutex_);
  if (c && c->is_open()) {
    idle_.push_back(std::move(c));
  } else {
    --open_;  // broken or never opened: the next lease opens a fresh one
  }
  // Either branch makes room for one waiter, through an idle connection or a free place in the
  // count.
  freed_.notify_one();
}

int PostgresPool::migrate() {
  const auto all = migrationsOf("postgres");
  int ran = 0;
  run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // Transactional DDL: the lock, the versions and the files are one transaction, all or nothing.
    tx.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLockKey);
    tx.exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
    std::set<int> applied;
    // Read after the lock is granted, so a process that waited sees the versions the previous one
    // committed and does not run those files again.
    for (const auto& row : tx.exec("SELECT version FROM schema_migrations")) applied.insert(row[0].as<int>());
    const auto pending = pendingMigrations(all, applied);
    for (const auto& m : pending) {
      tx.exec(std::string(m.sql));
      tx.exec_params("INSERT INTO schema_migrations (version, name) VALUES ($1, $2)", m.version, m.name);
    }
    tx.commit();
    ran = static_cast<int>(pending.size());
  });
  return ran;
}

// A pool with every connection leased also reports false once leaseWait has passed, so the answer
// means usable now, not merely that the server is up.
bool PostgresPool::reachable() {
  try {
    run([](pqxx::connection& c) {
      pqxx::nontransaction tx(c);
      tx.exec("SELECT 1");
    });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kop::cloud
