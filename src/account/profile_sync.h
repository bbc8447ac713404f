#pragma once
// Reads and writes of the cloud profile record, with the two rules several writes in flight need:
//  - a change that the cache shows at once (a currency change, an unlock) stays in the cache when a reload
//    started before the cloud had it completes: the reload's value for that key is replaced by the change;
//  - once the cloud acknowledged the change and a reload started after that completes, the record is taken
//    as it is again.
// A new session (sign-in, sign-out) drops every answer still on its way from the old one.
// A write that gets no answer (the cloud unreachable or failing) is kept in the queue of unacknowledged writes
// and sent again with back-off until the cloud takes or refuses it; a refused write is dropped with a log line.
// Meanwhile the key's newer writes wait behind it, and reloads keep showing the cached value.
// Balances are written as values computed from a base: the cloud refuses such a write as a conflict when the
// key holds something else by then (a credit the cloud made itself, another device's spending), and the change
// alone (value − base) is then laid on the value the cloud holds, once, and sent again.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/profile_write_queue.h"
#include "platform/cloud.h"

namespace spdlog {
class logger;
}

namespace kop::account {

// Worth sending again: nobody answered, the service was busy or failing. Anything else (a bad value, another
// account's record, a token the service does not take) would be refused again.
bool retryableProfileError(const platform::CloudError& e);

class ProfileSync {
 public:
  using DatabaseLookup = std::function<platform::CloudDatabase*()>;
  ProfileSync(DatabaseLookup database, std::shared_ptr<spdlog::logger> log);
  ~ProfileSync();

  // Writes one key. `shownInCache`: the cache holds `value` already and reloads must keep it until the cloud
  // has it. `done(ok)` runs after the answer, only if the session is still the same.
  void write(const std::string& accountId, const std::string& key, const nlohmann::json& value, bool shownInCache,
             std::function<void(bool)> done = {});
  // Writes a balance computed from `base` (the cached value it started from; null when the key was absent).
  // Shown in the cache until the cloud has it. Several changes of one key in a row are sent one after another.
  void writeFrom(const std::string& accountId, const std::string& key, const nlohmann::json& base, std::int32_t value);
  // Writes several keys as one change (all or none); each is shown in the cache until the cloud has it.
  // `bases` (key -> cached value the key's new value was computed from) makes those keys balance changes.
  void writeMany(const std::string& accountId, const nlohmann::json& values, const std::string& reason,
                 const nlohmann::json& bases = nlohmann::json::object(), std::function<void(bool)> done = {});
  // Reads the whole record. `done` gets the record with pending changes laid over it, or nullopt when the
  // account has no record. Nothing runs on failure (logged) or when the session changed meanwhile.
  void read(const std::string& accountId, std::function<void(const std::optional<nlohmann::json>&)> done);

  void newSession();
  std::size_t inFlight() const { return inFlight_; }

  // Keeps the unacknowledged writes in `file` (and sends the ones a previous run left once their account is
  // signed in). `signedInAccount` says whose writes the cloud takes now.
  void keepUnacknowledgedIn(const std::filesystem::path& file, std::function<std::string()> signedInAccount);
  // Sends the queued writes that are due. Call every frame.
  void pump(double now);
  // Writes not acknowledged yet, queued ones included: the "saving..." state shows while this is not 0.
  std::size_t unacknowledged() const { return queue_.size(); }
  // Runs when a change laid again on the cloud's value has landed, so the cache can read what it became.
  void whenRebasedLands(std::function<void(const std::string& accountId)> fn) { rebasedLands_ = std::move(fn); }

  // Times a change is laid on a fresh value before it is given up (each time another write landed first).
  static constexpr int kMaxRebases = 20;

 private:
  struct Pending {
    nlohmann::json value;
    int inFlight = 0;
    std::uint64_t ackedAtRead = 0;  // reads issued up to this number may predate the acknowledgement
    std::uint64_t writeNumber = 0;  // the latest write of this key
  };
  struct ManyWrite;
  void send(const std::string& accountId, const std::string& key, const nlohmann::json& value, bool shownInCache,
            std::uint64_t number, std::function<void(bool)> done);
  void sendFrom(ProfileWriteQueue::Entry& entry);
  void answeredFrom(const std::string& accountId, const std::string& key, const nlohmann::json& sentBase,
                    const nlohmann::json& sentValue, const platform::CloudResult<platform::CloudNothing>& r);
  void rebase(const std::string& accountId, const std::string& key);
  void sendMany(std::shared_ptr<ManyWrite> write);
  void settledMany(const ManyWrite& write, bool ok);
  // Reads the record as the cloud holds it (no pending values laid over it); nothing runs on failure.
  void readRaw(const std::string& accountId, std::function<void(const nlohmann::json*)> done);
  void answered(const std::string& accountId, const std::string& key, const nlohmann::json& value, bool shownInCache,
                std::uint64_t number, const std::function<void(bool)>& done,
                const platform::CloudResult<platform::CloudNothing>& r);
  DatabaseLookup database_;
  std::shared_ptr<spdlog::logger> log_;
  std::map<std::string, Pending> pending_;            // "<account>/<key>"
  std::map<std::string, std::uint64_t> latestWrite_;  // "<account>/<key>" -> number of its newest write
  ProfileWriteQueue queue_;
  std::function<std::string()> signedInAccount_;
  std::function<void(const std::string&)> rebasedLands_;
  double now_ = 0;
  std::uint64_t session_ = 0;
  std::uint64_t reads_ = 0;
  std::uint64_t writes_ = 0;
  std::size_t inFlight_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kop::account
