#pragma once
// SQLite profile store with group commit: one writer thread takes every write waiting at
// that moment, commits them in one transaction (one fsync), then wakes their callers.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "profile_store.h"

namespace kop::cloud {

class SqliteDb;

class SqliteProfileStore final : public ProfileStore {
 public:
  explicit SqliteProfileStore(const std::filesystem::path& file);
  ~SqliteProfileStore() override;

  bool writeKey(const std::string& accountId, const std::string& key, const nlohmann::json& value) override;
  StoreWrite writeKeys(const std::string& accountId, const nlohmann::json& values,
                       const nlohmann::json& expected) override;
  std::optional<nlohmann::json> readRecord(const std::string& accountId) override;

  // Number of transactions committed so far; lets tests and benchmarks see the batching.
  std::uint64_t commits() const;

 private:
  struct Pending;
  void writerLoop();
  bool commitBatch(const std::deque<Pending*>& batch);
  bool holdsExpectedNow(const Pending& p);
  bool enqueue(Pending& p);

  std::unique_ptr<SqliteDb> writer_;
  std::unique_ptr<SqliteDb> reader_;
  std::mutex readerMutex_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Pending*> queue_;
  bool stopping_ = false;
  std::uint64_t commits_ = 0;
  std::thread thread_;
};

}  // namespace kop::cloud
