#pragma once
// The sign-in back-off's counts on PostgreSQL (table login_throttles), shared by every cloud process on the
// database: guesses spread over several processes count as if sent to one.
#include <atomic>

#include "login_throttle.h"

namespace kop::cloud {

class PostgresPool;

class PostgresThrottleBook final : public ThrottleBook {
 public:
  // The pool must have been migrated and outlive the book.
  explicit PostgresThrottleBook(PostgresPool& pool) : pool_(pool) {}
  void update(const std::string& key, std::int64_t now, std::int64_t windowSeconds,
              const std::function<void(ThrottleEntry&)>& change) override;

 private:
  PostgresPool& pool_;
  std::atomic<unsigned> updates_{0};
};

}  // namespace kop::cloud
