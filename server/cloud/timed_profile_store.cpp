/*
 * Passes profile reads and writes on to an inner store and records how long each write took and
 * whether it failed. The numbers go to a StoreLatency held by reference, so it must outlive the
 * wrapper. Its counters are relaxed atomics: writers need no lock, but a snapshot taken during a
 * write may show some counters updated and others not.
 */
#include "timed_profile_store.h"

#include <chrono>

namespace kop::cloud {

void StoreLatency::record(double seconds, bool ok) {
  // Buckets are cumulative, so a write of 0.003 s counts in the eight from 0.005 up. One slower
  // than 1.0 s shows only in the total count.
  for (std::size_t i = 0; i < kBounds.size(); ++i)
    if (seconds <= kBounds[i]) buckets_[i].fetch_add(1, std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_relaxed);
  if (!ok) failures_.fetch_add(1, std::memory_order_relaxed);
  // Kept as whole microseconds, so a fraction of one is cut off.
  sumMicros_.fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

StoreLatency::Snapshot StoreLatency::snapshot() const {
  Snapshot s;
  for (std::size_t i = 0; i < kBounds.size(); ++i) s.buckets[i] = buckets_[i].load(std::memory_order_relaxed);
  s.count = count_.load(std::memory_order_relaxed);
  s.failures = failures_.load(std::memory_order_relaxed);
  s.sumSeconds = static_cast<double>(sumMicros_.load(std::memory_order_relaxed)) / 1e6;
  return s;
}

TimedProfileStore::TimedProfileStore(std::unique_ptr<ProfileStore> inner, StoreLatency& latency)
    : inner_(std::move(inner)), latency_(latency) {}

bool TimedProfileStore::writeKey(const std::string& accountId, const std::string& key, const nlohmann::json& value) {
  // The steady clock does not jump when the system time is set.
  auto started = std::chrono::steady_clock::now();
  bool ok = inner_->writeKey(accountId, key, value);
  latency_.record(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), ok);
  return ok;
}

// Several keys stay one change through the wrapper: the inner store commits them together.
StoreWrite TimedProfileStore::writeKeys(const std::string& accountId, const nlohmann::json& values,
                                        const nlohmann::json& expected) {
  auto started = std::chrono::steady_clock::now();
  auto outcome = inner_->writeKeys(accountId, values, expected);
  latency_.record(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                  outcome != StoreWrite::Failed);
  return outcome;
}

// Reads are passed on without being timed.
std::optional<nlohmann::json> TimedProfileStore::readRecord(const std::string& accountId) {
  return inner_->readRecord(accountId);
}

}  // namespace kop::cloud
