/*
 * Turns concurrent profile writes into shared transactions. A caller puts a Pending on the queue
 * and sleeps; the writer thread swaps out the whole queue, commits it with the mutex released,
 * then stores each result and wakes its caller. Reads go through a second connection with its own
 * mutex, so they do not queue behind writes. Destroying the store stops new writes but lets the
 * queued ones finish.
 */
#include "sqlite_profile_store.h"

#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "account/cloud/profile_schema.h"
#include "migrations.h"
#include "sqlite_db.h"

namespace kop::cloud {

// Lives on the stack of the waiting request; the writer signals its own condition once
// its batch has committed, so only that request wakes up.
struct SqliteProfileStore::Pending {
  // Borrowed from the caller, like expected; both stay valid because the caller is blocked in
  // enqueue until finished is set.
  const std::string* account = nullptr;
  std::vector<std::pair<std::string, std::string>> values;  // key, JSON text: one transaction unit
  const nlohmann::json* expected = nullptr;                 // checked in the transaction that writes
  bool conflict = false;                                    // set by the commit that found a key changed
  bool ok = false;
  bool finished = false;
  std::condition_variable done;
};

// Migrations run before the reader opens, and the thread starts last because its loop uses
// writer_.
SqliteProfileStore::SqliteProfileStore(const std::filesystem::path& file) {
  writer_ = std::make_unique<SqliteDb>(file);
  applySqliteMigrations(*writer_, "sqlite-profiles");
  reader_ = std::make_unique<SqliteDb>(file);
  thread_ = std::thread([this] { writerLoop(); });
}

SqliteProfileStore::~SqliteProfileStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool SqliteProfileStore::writeKey(const std::string& accountId, const std::string& key, const nlohmann::json& value) {
  Pending p;
  p.account = &accountId;
  p.values.emplace_back(key, value.dump());
  return enqueue(p);
}

// With no values this returns Failed without queueing. A conflict is reported only when the
// transaction itself succeeded, so ok is tested first.
StoreWrite SqliteProfileStore::writeKeys(const std::string& accountId, const nlohmann::json& values,
                                         const nlohmann::json& expected) {
  Pending p;
  p.account = &accountId;
  // Without a non-empty object to compare, the write is unconditional.
  if (expected.is_object() && !expected.empty()) p.expected = &expected;
  for (const auto& [key, value] : values.items()) p.values.emplace_back(key, value.dump());
  if (p.values.empty()) return StoreWrite::Failed;
  if (!enqueue(p)) return StoreWrite::Failed;
  return p.conflict ? StoreWrite::Conflict : StoreWrite::Stored;
}

bool SqliteProfileStore::enqueue(Pending& p) {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  queue_.push_back(&p);
  // Only the first entry needs to wake the writer; later ones leave in the same swap. If the
  // writer is busy committing, it finds them when it next checks the queue.
  if (queue_.size() == 1) wake_.notify_one();
  // Waiting releases mutex_, which the writer needs to take the batch and to set finished.
  p.done.wait(lock, [&] { return p.finished; });
  return p.ok;
}

// Returns nullopt for an account with no rows. Sees committed data only, since it reads through a
// different connection from the writer's.
std::optional<nlohmann::json> SqliteProfileStore::readRecord(const std::string& accountId) {
  std::lock_guard lock(readerMutex_);
  SqliteStatement q(reader_->handle(), "SELECT key, value FROM profile_values WHERE account = ?1");
  q.bind(1, accountId);
  nlohmann::json record = nlohmann::json::object();
  bool any = false;
  while (q.step()) {
    record[q.text(0)] = nlohmann::json::parse(q.text(1));
    any = true;
  }
  if (!any) return std::nullopt;
  return record;
}

std::uint64_t SqliteProfileStore::commits() const {
  std::lock_guard lock(mutex_);
  return commits_;
}

void SqliteProfileStore::writerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // Leaves only once the queue is empty, so callers already waiting at shutdown still get their
    // result.
    if (queue_.empty() && stopping_) return;
    std::deque<Pending*> batch;
    batch.swap(queue_);
    // Unlocked during the disk work so that new writes can gather for the next batch.
    lock.unlock();

    bool ok = commitBatch(batch);
    std::deque<bool> results(batch.size(), ok);
    if (!ok && batch.size() > 1) {
      // One bad write must not sink the others: retry each in its own transaction.
      for (std::size_t i = 0; i < batch.size(); ++i) results[i] = commitBatch({batch[i]});
    }

    lock.lock();
    commits_ += ok ? 1 : batch.size();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      batch[i]->ok = results[i];
      batch[i]->finished = true;
      // Notified while the lock is held: the waiter cannot return and destroy its Pending,
      // condition included, until the lock is released.
      batch[i]->done.notify_one();
    }
  }
}

// Reads through writer_ inside the open transaction, so it sees uncommitted writes from earlier in
// the batch. A key with no row is passed on as a null pointer.
bool SqliteProfileStore::holdsExpectedNow(const Pending& p) {
  SqliteStatement q(writer_->handle(), "SELECT value FROM profile_values WHERE account = ?1 AND key = ?2");
  for (const auto& [key, value] : p.expected->items()) {
    q.bind(1, *p.account).bind(2, key);
    std::optional<nlohmann::json> stored;
    if (q.step()) stored = nlohmann::json::parse(q.text(0));
    q.reset();
    if (!account::holdsExpected(stored ? &*stored : nullptr, value)) return false;
  }
  return true;
}

bool SqliteProfileStore::commitBatch(const std::deque<Pending*>& batch) {
  try {
    writer_->exec("BEGIN IMMEDIATE");
    try {
      SqliteStatement put(writer_->handle(),
                          "INSERT INTO profile_values (account, key, value) VALUES (?1, ?2, ?3)"
                          " ON CONFLICT (account, key) DO UPDATE SET value = excluded.value");
      for (auto* p : batch) {
        // Checked after the earlier changes of this batch were written, so they count as what it was based on.
        p->conflict = p->expected && !holdsExpectedNow(*p);
        // A conflict skips every key of this entry but not the batch. If A sets a key to 1 and B,
        // queued later, expects 1, B passes; if B expects 0, only B is dropped.
        if (p->conflict) continue;
        for (const auto& [key, value] : p->values) {
          put.bind(1, *p->account).bind(2, key).bind(3, value);
          put.step();
          put.reset();
        }
      }
    } catch (...) {
      throw;
    }
    writer_->exec("COMMIT");
    return true;
  } catch (const std::exception& e) {
    spdlog::error("profile store: write failed: {}", e.what());
    try {
      // An open transaction would make the next BEGIN fail. Errors from the rollback are swallowed
      // so the caller still gets false.
      if (writer_->inTransaction()) writer_->exec("ROLLBACK");
    } catch (...) {
    }
    return false;
  }
}

}  // namespace kop::cloud
