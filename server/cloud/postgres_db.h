#pragma once
// A small pool of PostgreSQL connections (libpqxx) shared by the request threads. A request leases one
// connection for one transaction; a connection that broke is dropped and opened again on the next lease, so
// a database restart costs the requests in flight, not the process.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <pqxx/connection>

namespace kop::cloud {

// "postgresql://user@host:port/db" without its password, for logs and errors.
std::string redactedDatabaseUrl(const std::string& url);
bool isPostgresUrl(const std::string& url);

class PostgresPool {
 public:
  // Opens one connection at once (so a wrong address fails at start-up), the others as needed. The
  // password belongs in PGPASSWORD or ~/.pgpass rather than in the address. Throws std::runtime_error.
  PostgresPool(std::string url, int size, std::chrono::milliseconds leaseWait = std::chrono::seconds(5));
  ~PostgresPool();
  PostgresPool(const PostgresPool&) = delete;
  PostgresPool& operator=(const PostgresPool&) = delete;

  // Runs `work` on a leased connection. Rethrows what `work` throws; a broken connection is not put back.
  // Throws std::runtime_error when no connection comes free within the lease wait.
  void run(const std::function<void(pqxx::connection&)>& work);

  // Brings the database's schema up to date from migrations/postgres under an advisory lock, so several
  // processes starting at once apply each version once. Returns how many files ran.
  int migrate();

  // true when a round trip to the database succeeds now (readiness).
  bool reachable();

  const std::string& redactedUrl() const { return redacted_; }

 private:
  std::unique_ptr<pqxx::connection> open();
  void giveBack(std::unique_ptr<pqxx::connection> c);

  std::string url_;
  std::string redacted_;
  int size_;
  std::chrono::milliseconds leaseWait_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  int open_ = 0;  // leased plus idle
};

}  // namespace kop::cloud
