#pragma once
// Profile writes the cloud has not acknowledged, kept in a file of the client's home so earnings made while
// the cloud is unreachable survive until it answers again, also across a restart. One entry per account and
// key, holding the newest value: writes of one key are whole values, so the newest alone is what must land,
// and it lands after every older write of that key was answered. Retries back off from one second to a minute.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kop::account {

class ProfileWriteQueue {
 public:
  struct Entry {
    std::string account, key;
    nlohmann::json value;
    // A balance change: `value` was computed from `base` (null: the key was absent), and the cloud takes it
    // only while it still holds `base`; value − base is the change not acknowledged yet.
    bool hasBase = false;
    nlohmann::json base;
    int rebases = 0;  // times the change was laid again on a value the cloud held
    bool shownInCache = false;
    std::uint64_t writeNumber = 0;  // the write whose value this is (0: read back from the file)
    std::function<void(bool)> done;
    bool sending = false;
    int attempts = 0;
    double nextAt = 0;  // not sent again before this time
  };

  // Without a file the queue lives in memory only (a run without a home).
  explicit ProfileWriteQueue(std::filesystem::path file = {});

  // Loads the entries a previous run left; a damaged file is set aside (logged by the caller from the text).
  std::string load();

  Entry* find(const std::string& account, const std::string& key);
  // Adds or replaces the entry of the write's account and key; the file is rewritten.
  Entry& put(Entry entry);
  void remove(const std::string& account, const std::string& key);
  // The entry was tried and failed: its next attempt waits twice as long as the last, at most a minute.
  void backOff(Entry& entry, double now, double retryAfter = 0);

  std::vector<Entry>& entries() { return entries_; }
  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  // What went wrong on the last write of the file, or "".
  const std::string& fileError() const { return fileError_; }
  // Rewrites the file after entries were changed in place.
  void save();

  static constexpr double kFirstRetrySeconds = 1.0;
  static constexpr double kLongestRetrySeconds = 60.0;

 private:
  std::filesystem::path file_;
  std::vector<Entry> entries_;
  std::string fileError_;
};

}  // namespace kop::account
