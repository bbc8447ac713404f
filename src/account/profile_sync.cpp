/*
 * Sends profile writes and whole-record reads to the cloud database and reconciles their answers,
 * which can arrive after newer calls have been made. write numbers a value and either sends it or
 * parks it in queue_; answered then settles, requeues or drops it, and pump sends queued entries
 * that are due. read lays the values from pending_ and queue_ over the cloud's record. The
 * counters reads_, writes_ and session_ decide which answers and values are still current, so pump
 * has to keep running for queued writes to leave.
 */
#include "account/profile_sync.h"

#include <spdlog/spdlog.h>

namespace kop::account {

bool retryableProfileError(const platform::CloudError& e) {
  using K = platform::CloudErrorKind;
  if (e.kind == K::Network || e.kind == K::TooManyAttempts) return true;
  // rfind with position 0 is a prefix test, so "http_503" counts as retryable and "http_404" does
  // not.
  return e.kind == K::Other && (e.code == "server_error" || e.code.rfind("http_5", 0) == 0);
}

ProfileSync::ProfileSync(DatabaseLookup database, std::shared_ptr<spdlog::logger> log)
    : database_(std::move(database)), log_(log ? std::move(log) : spdlog::default_logger()) {}

ProfileSync::~ProfileSync() = default;

// Callbacks compare their captured session number with session_, so raising it makes them ignore
// older answers. Clearing the sending flags is needed because pump skips entries marked as
// sending, and their answers will no longer reset them.
void ProfileSync::newSession() {
  ++session_;
  pending_.clear();
  // Answers of the old session are dropped, so the queued writes they were for go again when their account is
  // signed in.
  for (auto& e : queue_.entries()) e.sending = false;
}

void ProfileSync::keepUnacknowledgedIn(const std::filesystem::path& file,
                                       std::function<std::string()> signedInAccount) {
  auto kept = std::move(queue_.entries());
  queue_ = ProfileWriteQueue(file);
  if (auto why = queue_.load(); !why.empty()) log_->warn("{}", why);
  // This run's entries go in after the file has been loaded, so they are laid over what an earlier
  // run left.
  for (auto& e : kept) queue_.put(std::move(e));
  if (!queue_.empty()) log_->info("{} profile write(s) from before wait to be sent", queue_.size());
  signedInAccount_ = std::move(signedInAccount);
}

void ProfileSync::write(const std::string& accountId, const std::string& key, const nlohmann::json& value,
                        bool shownInCache, std::function<void(bool)> done) {
  auto* db = database_();
  // Without a database or an account the write is discarded and done is not called.
  if (!db || accountId.empty()) return;
  const std::string slot = accountId + "/" + key;
  const auto number = ++writes_;
  latestWrite_[slot] = number;
  if (shownInCache) {
    auto& p = pending_[slot];
    p.value = value;
    p.writeNumber = number;
  }
  // An older write of this key is still unacknowledged: this one waits behind it (and takes its place).
  if (queue_.find(accountId, key)) {
    ProfileWriteQueue::Entry e;
    e.account = accountId;
    e.key = key;
    e.value = value;
    e.shownInCache = shownInCache;
    e.writeNumber = number;
    e.done = std::move(done);
    queue_.put(std::move(e));
    return;
  }
  send(accountId, key, value, shownInCache, number, std::move(done));
}

void ProfileSync::send(const std::string& accountId, const std::string& key, const nlohmann::json& value,
                       bool shownInCache, std::uint64_t number, std::function<void(bool)> done) {
  auto* db = database_();
  if (!db) return;
  if (shownInCache) pending_[accountId + "/" + key].inFlight += 1;
  ++inFlight_;
  std::weak_ptr<bool> alive = alive_;
  const auto session = session_;
  db->writeKey(accountId, key, value,
               [this, alive, session, accountId, key, value, shownInCache, number,
                done](const platform::CloudResult<platform::CloudNothing>& r) {
                 // The alive check must come before any member is touched. The in-flight count
                 // drops before the session check, so answers from an old session are still
                 // counted off.
                 if (alive.expired()) return;
                 --inFlight_;
                 if (session != session_) return;
                 answered(accountId, key, value, shownInCache, number, done, r);
               });
}

void ProfileSync::answered(const std::string& accountId, const std::string& key, const nlohmann::json& value,
                           bool shownInCache, std::uint64_t number, const std::function<void(bool)>& done,
                           const platform::CloudResult<platform::CloudNothing>& r) {
  const std::string slot = accountId + "/" + key;
  auto pending = pending_.find(slot);
  if (shownInCache && pending != pending_.end()) {
    pending->second.inFlight -= 1;
    // Reads issued up to now may have seen the record without this change. If reads_ is 7 here,
    // read 7 still gets the pending value over its record, while read 8 may use the cloud's.
    pending->second.ackedAtRead = reads_;
  }
  auto* queued = queue_.find(accountId, key);
  // Whether a newer value of the key waits in the queue behind this one (it goes next, whatever this got).
  const bool newerWaits = queued && queued->writeNumber != number;
  // Frees a newer waiting entry so that the next pump can send it, or removes the entry if it is
  // the one just answered.
  auto settleQueued = [&] {
    if (!queued) return;
    if (newerWaits) {
      queued->sending = false;
      queued->nextAt = now_;
    } else {
      queue_.remove(accountId, key);
    }
  };
  if (r.ok()) {
    settleQueued();
    if (done) done(true);
    return;
  }
  if (retryableProfileError(r.error())) {
    // A newer write of the key sent since answers for the key; this older value must not land after it.
    const bool superseded = !queued && latestWrite_[slot] != number;
    if (!superseded) {
      if (!queued) {
        ProfileWriteQueue::Entry e;
        e.account = accountId;
        e.key = key;
        e.value = value;
        e.shownInCache = shownInCache;
        e.writeNumber = number;
        e.done = done;
        queued = &queue_.put(std::move(e));
      }
      log_->warn("profile write of {} not acknowledged ({}); kept to send again", key, r.error().message);
      queue_.backOff(*queued, now_, double(r.error().retryAfterSeconds));
    }
    return;
  }
  log_->warn("profile write of {} refused ({}); dropped", key, r.error().message);
  // The pending value is erased only if it still belongs to this write; a newer change must stay
  // visible.
  settleQueued();
  // A refused write leaves the cloud's value; the next reload shows it.
  if (shownInCache && pending != pending_.end() && pending->second.writeNumber == number) pending_.erase(pending);
  if (done) done(false);
}

// Skips entries already being sent, not yet due or belonging to another account. The time is
// stored even when the queue is empty, since answered uses it to schedule retries.
void ProfileSync::pump(double now) {
  now_ = now;
  if (queue_.empty()) return;
  const std::string current = signedInAccount_ ? signedInAccount_() : std::string();
  for (auto& e : queue_.entries()) {
    if (e.sending || e.nextAt > now || e.account != current) continue;
    if (e.hasBase) {
      sendFrom(e);
      continue;
    }
    e.sending = true;
    send(e.account, e.key, e.value, e.shownInCache, e.writeNumber, e.done);
  }
}

void ProfileSync::read(const std::string& accountId, std::function<void(const std::optional<nlohmann::json>&)> done) {
  auto* db = database_();
  if (!db || accountId.empty()) return;
  // The number is taken when the read is issued, not when it answers, so it can be compared with
  // ackedAtRead.
  const auto number = ++reads_;
  ++inFlight_;
  std::weak_ptr<bool> alive = alive_;
  const auto session = session_;
  db->readRecord(accountId, [this, alive, session, number, accountId,
                             done](const platform::CloudResult<std::optional<nlohmann::json>>& r) {
    if (alive.expired()) return;
    --inFlight_;
    if (session != session_) return;
    if (!r.ok()) {
      log_->warn("Failed to register task with {}", r.error().message);
      return;
    }
    if (!r.ok() || !r.value().has_value() || !r.value()->is_object()) return done(std::nullopt);
    nlohmann::json record = *r.value();
    // The slash keeps account "ab" from matching the keys of "abc".
    const std::string prefix = accountId + "/";
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->first.compare(0, prefix.size(), prefix) != 0) {
        ++it;
        continue;
      }
      const std::string key = it->first.substr(prefix.size());
      // A pending value wins while its write is in flight or queued, or if this read is too old to
      // reflect the answer.
      if (it->second.inFlight > 0 || number <= it->second.ackedAtRead || queue_.find(accountId, key)) {
        record[key] = it->second.value;
        ++it;
      } else {
        it = pending_.erase(it);  // this read was made after the cloud had the change
      }
    }
    // Shown values a previous run could not save are still what the player has.
    for (const auto& e : queue_.entries())
      if (e.account == accountId && e.shownInCache) record[e.key] = e.value;
    done(record);
  });
}

}  // namespace kop::account
