/*
 * Applies a caller's change to one key's failure counts by reading, changing and writing its row
 * in a single transaction.
 */
#include "postgres_throttle_book.h"

#include <pqxx/pqxx>

#include "postgres_db.h"

namespace kop::cloud {

void PostgresThrottleBook::update(const std::string& key, std::int64_t now, std::int64_t windowSeconds,
                                  const std::function<void(ThrottleEntry&)>& change) {
  // Each 1024th update through this object also clears stale rows of all keys. With now 1000 and a
  // window of 900, rows go whose last failure is before 100 and whose block ended by 1000.
  const bool tidy = ++updates_ % 1024 == 0;
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // The row is made if missing and then locked: two processes counting one key take turns.
    tx.exec_params(
        "INSERT INTO login_throttles (key, failures, last_failure, blocked_until) VALUES ($1, 0, 0, 0)"
        " ON CONFLICT (key) DO NOTHING",
        key);
    auto row = tx.exec_params(
        "SELECT failures, last_failure, blocked_until FROM login_throttles WHERE key = $1 FOR UPDATE", key);
    ThrottleEntry e{row[0][0].as<int>(), row[0][1].as<std::int64_t>(), row[0][2].as<std::int64_t>()};
    // Runs while the row lock and the connection are held, so a slow change delays other updates
    // of this key. If it throws, the transaction rolls back.
    change(e);
    // A missing row starts again from zeros, so a cleared key needs none; its blockedUntil goes
    // with it.
    if (e.failures <= 0) {
      tx.exec_params("DELETE FROM login_throttles WHERE key = $1", key);
    } else {
      tx.exec_params("UPDATE login_throttles SET failures = $2, last_failure = $3, blocked_until = $4 WHERE key = $1",
                     key, e.failures, e.lastFailure, e.blockedUntil);
    }
    if (tidy)
      tx.exec_params("DELETE FROM login_throttles WHERE last_failure < $1 AND blocked_until <= $2", now - windowSeconds,
                     now);
    tx.commit();
  });
}

}  // namespace kop::cloud
