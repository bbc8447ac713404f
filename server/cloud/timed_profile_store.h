#pragma once
// A profile store that times every write for the operator (the store-write-latency histogram of
// /metrics), around whichever store holds the records.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "profile_store.h"

namespace kop::cloud {

class StoreLatency {
 public:
  // Upper bounds of the histogram's buckets, in seconds (Prometheus "le").
  static constexpr std::array<double, 10> kBounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0};
  struct Snapshot {
    std::array<std::uint64_t, kBounds.size()> buckets{};  // cumulative: writes at or under each bound
    std::uint64_t count = 0, failures = 0;
    double sumSeconds = 0;
  };
  void record(double seconds, bool ok);
  Snapshot snapshot() const;

 private:
  std::array<std::atomic<std::uint64_t>, kBounds.size()> buckets_{};
  std::atomic<std::uint64_t> count_{0}, failures_{0}, sumMicros_{0};
};

class TimedProfileStore final : public ProfileStore {
 public:
  TimedProfileStore(std::unique_ptr<ProfileStore> inner, StoreLatency& latency);
  bool writeKey(const std::string& accountId, const std::string& key, const nlohmann::json& value) override;
  StoreWrite writeKeys(const std::string& accountId, const nlohmann::json& values,
                       const nlohmann::json& expected) override;
  std::optional<nlohmann::json> readRecord(const std::string& accountId) override;

 private:
  std::unique_ptr<ProfileStore> inner_;
  StoreLatency& latency_;
};

}  // namespace kop::cloud
