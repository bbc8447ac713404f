#pragma once
// Where profile records live. The HTTP layer checks owners and values; a store only
// keeps what it is given. SQLite implements it today; a PostgreSQL store can later.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kop::cloud {

// How a change of several keys ended.
enum class StoreWrite {
  Stored,    // every key kept, durable
  Conflict,  // a key no longer held its expected value; nothing kept
  Failed,    // the store could not keep it; nothing kept
};

class ProfileStore {
 public:
  virtual ~ProfileStore() = default;

  // Replaces one key of one record and returns once the value is durable. Returns false
  // when the store could not keep it (the caller reports a server error). Thread-safe.
  virtual bool writeKey(const std::string& accountId, const std::string& key, const nlohmann::json& value) = 0;

  // Replaces several keys of one record in one transaction: every key is kept or none is (a purchase grants
  // and charges together). `values` is an object of key -> value. `expected` (key -> value, null for absent;
  // may be empty) is checked inside that transaction, so two servers of one database cannot both pass it:
  // when a key holds something else, nothing is kept. Returns once durable. Thread-safe.
  virtual StoreWrite writeKeys(const std::string& accountId, const nlohmann::json& values,
                               const nlohmann::json& expected) = 0;

  // The whole record as a JSON object, or nullopt when the account has no key stored.
  // Throws std::runtime_error when the store cannot be read. Thread-safe.
  virtual std::optional<nlohmann::json> readRecord(const std::string& accountId) = 0;
};

}  // namespace kop::cloud
