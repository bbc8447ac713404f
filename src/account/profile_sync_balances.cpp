// ProfileSync: balance writes made as compare-and-set, and what happens when the cloud's value moved on.
#include <spdlog/spdlog.h>

#include "account/cloud/profile_schema.h"
#include "account/profile_sync.h"

namespace kop::account {
namespace {

using nlohmann::json;

// A balance as a number; an absent or unreadable value counts as 0, as the profile load reads it.
std::int32_t amountOf(const json& v) { return parseProfileInt(v).value_or(0); }

// Plain 32-bit signed arithmetic that wraps instead of being undefined on overflow.
std::int32_t plus(std::int32_t a, std::int32_t b) {
  // Unsigned addition wraps by definition, and the cast back keeps the bits: 2147483647 + 1 gives
  // -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t minus(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
// The signed change is what a conflict must preserve, not the absolute value: from 100 to 70 it is
// -30.
std::int32_t changeOf(const json& value, const json& base) { return minus(amountOf(value), amountOf(base)); }

// Null means the key is absent, which callers turn into a null base. The pointer leads into
// `record` and is good only while that lives.
const json* storedIn(const json& record, const std::string& key) {
  return record.is_object() && record.contains(key) ? &record[key] : nullptr;
}

}  // namespace

// State of one multi-key write, shared by its callbacks across sends and re-reads. A conflict
// rewrites `values` and `bases` in place; `slots` stays fixed, so settledMany counts each pending_
// entry down once however often the write was sent.
struct ProfileSync::ManyWrite {
  std::string account;
  json values, bases;
  std::string reason;
  std::function<void(bool)> done;
  std::uint64_t number = 0;
  std::vector<std::string> slots;
  int rebases = 0;
};

// Takes one balance from `base` to `value` through the queue, so the change outlives a failed
// send. With 100 to 120 still waiting, a call for 500 to 530 adds its 30 and leaves a single entry
// of 100 to 150.
void ProfileSync::writeFrom(const std::string& accountId, const std::string& key, const json& base,
                            std::int32_t value) {
  if (!database_() || accountId.empty()) return;
  const std::string slot = accountId + "/" + key;
  const auto number = ++writes_;
  latestWrite_[slot] = number;
  auto& shown = pending_[slot];
  shown.writeNumber = number;
  ProfileWriteQueue::Entry e;
  e.account = accountId;
  e.key = key;
  e.shownInCache = true;
  e.writeNumber = number;
  if (auto* waiting = queue_.find(accountId, key)) {
    // Laid on the change still waiting, so the two land one after the other and neither replaces the other.
    e.value = plus(amountOf(waiting->value), changeOf(value, base));
    // put() overwrites the base with that of the entry it is given, so the base of the first
    // unacknowledged change has to be carried over.
    e.hasBase = waiting->hasBase;
    e.base = waiting->base;
    auto& kept = queue_.put(std::move(e));
    shown.value = kept.value;
    // An entry on its way is left alone, as answeredFrom sends the rest after the answer. One that
    // is backing off waits for its time, and a whole value without a base is not sent from here.
    if (kept.hasBase && !kept.sending && kept.nextAt <= now_) sendFrom(kept);
    return;
  }
  e.value = value;
  e.hasBase = true;
  e.base = base;
  shown.value = value;
  sendFrom(queue_.put(std::move(e)));
}

void ProfileSync::sendFrom(ProfileWriteQueue::Entry& entry) {
  auto* db = database_();
  if (!db) return;
  entry.sending = true;
  pending_[entry.account + "/" + entry.key].inFlight += 1;
  ++inFlight_;
  std::weak_ptr<bool> alive = alive_;
  const auto session = session_;
  // The callback gets copies of what was sent: by the time it runs the entry may hold further
  // changes, have moved within the queue or be gone.
  db->writeKeys(entry.account, json{{entry.key, entry.value}}, json{{entry.key, entry.base}}, "",
                [this, alive, session, account = entry.account, key = entry.key, sentBase = entry.base,
                 sentValue = entry.value](const platform::CloudResult<platform::CloudNothing>& r) {
                  if (alive.expired()) return;
                  // Counted down before the session check, since a request of an ended session has
                  // finished all the same, and endCloudSession in the sign-in flow waits on the
                  // in-flight count.
                  --inFlight_;
                  if (session != session_) return;
                  answeredFrom(account, key, sentBase, sentValue, r);
                });
}

void ProfileSync::answeredFrom(const std::string& accountId, const std::string& key, const json& sentBase,
                               const json& sentValue, const platform::CloudResult<platform::CloudNothing>& r) {
  const std::string slot = accountId + "/" + key;
  auto pending = pending_.find(slot);
  if (pending != pending_.end()) {
    pending->second.inFlight -= 1;
    pending->second.ackedAtRead = reads_;
  }
  auto* e = queue_.find(accountId, key);
  if (!e) return;
  if (!e->hasBase) {
    // A whole value replaced this change meanwhile (the web shop's mirror); it goes next as it is.
    e->sending = false;
    e->nextAt = now_;
    return;
  }
  // What is left to send once the answer is taken in: nothing, or the changes laid on this one meanwhile.
  auto sendRest = [&] {
    // With nothing left between value and base the entry goes; `wasRebased` is read first because
    // remove() leaves `e` dangling.
    if (holdsExpected(&e->value, e->base)) {
      const bool wasRebased = e->rebases > 0;
      queue_.remove(accountId, key);
      if (wasRebased && rebasedLands_) rebasedLands_(accountId);
      return;
    }
    queue_.save();
    sendFrom(*e);
  };
  if (r.ok()) {
    // The cloud now holds what was sent, so that becomes the base. Sent 100 to 120 with 5 laid on
    // since: base 120, value 125, and the remaining 5 goes next.
    e->base = sentValue;
    e->attempts = 0;
    if (pending != pending_.end()) pending->second.value = e->value;
    return sendRest();
  }
  if (r.error().kind == platform::CloudErrorKind::Conflict) {
    if (++e->rebases > kMaxRebases) {
      log_->error("balance {} kept changing in the cloud; change of {} given up", key, changeOf(e->value, e->base));
      queue_.remove(accountId, key);
      if (pending != pending_.end()) pending_.erase(pending);
      return;
    }
    log_->info("balance {} changed in the cloud since it was read; its change goes again on the new value", key);
    // `sending` stays set during the re-read, so writeFrom only lays changes on the entry, and
    // rebase includes them when it takes the difference.
    return rebase(accountId, key);
  }
  if (retryableProfileError(r.error())) {
    log_->warn("profile write of {} not acknowledged ({}); kept to send again", key, r.error().message);
    queue_.backOff(*e, now_, double(r.error().retryAfterSeconds));
    return;
  }
  log_->warn("profile write of {} refused ({}); dropped", key, r.error().message);
  // Only the refused change goes; changes laid on it meanwhile still land.
  e->value = minus(amountOf(e->value), changeOf(sentValue, sentBase));
  if (pending != pending_.end()) pending->second.value = e->value;
  sendRest();
}

// Moves the unacknowledged change onto the cloud's present value and sends it again. From 100 to
// 130 with 250 now stored, the base becomes 250 and the value 280.
void ProfileSync::rebase(const std::string& accountId, const std::string& key) {
  readRaw(accountId, [this, accountId, key](const json* record) {
    auto* e = queue_.find(accountId, key);
    if (!e || !e->hasBase) return;
    if (!record) {
      queue_.backOff(*e, now_);  // sent again later as it was: the cloud answers conflict, and this runs again
      return;
    }
    const auto change = changeOf(e->value, e->base);
    const json* stored = storedIn(*record, key);
    e->base = stored ? *stored : json(nullptr);
    e->value = plus(amountOf(e->base), change);
    if (auto p = pending_.find(accountId + "/" + key); p != pending_.end()) p->second.value = e->value;
    if (change == 0) {
      queue_.remove(accountId, key);  // nothing of its own left to apply
      return;
    }
    queue_.save();
    sendFrom(*e);
  });
}

// `done` gets null when the read failed and an empty object when there is no record, so callers
// can tell a failed read from absent keys. The pointer is good only during the call.
void ProfileSync::readRaw(const std::string& accountId, std::function<void(const json*)> done) {
  auto* db = database_();
  if (!db) return done(nullptr);
  ++inFlight_;
  std::weak_ptr<bool> alive = alive_;
  const auto session = session_;
  db->readRecord(accountId, [this, alive, session, done](const platform::CloudResult<std::optional<json>>& r) {
    if (alive.expired()) return;
    --inFlight_;
    if (session != session_) return;
    if (!r.ok()) {
      log_->warn("Failed to register task with {}", r.error().message);
      return done(nullptr);
    }
    static const json kNoRecord = json::object();
    done(r.value() && r.value()->is_object() ? &*r.value() : &kNoRecord);
  });
}

// Writes several keys in one request. Nothing here enters queue_, so a failure other than a
// conflict is final and goes to `done`; keys missing from `bases` keep their value on a resend.
void ProfileSync::writeMany(const std::string& accountId, const json& values, const std::string& reason,
                            const json& bases, std::function<void(bool)> done) {
  if (!database_() || accountId.empty() || !values.is_object()) return;
  auto w = std::make_shared<ManyWrite>();
  w->account = accountId;
  w->values = values;
  w->bases = bases.is_object() ? bases : json::object();
  w->reason = reason;
  w->done = std::move(done);
  w->number = ++writes_;
  for (const auto& [key, value] : values.items()) {
    auto& p = pending_[w->slots.emplace_back(accountId + "/" + key)];
    p.value = value;
    p.inFlight += 1;
    // Marks this write as the newest on the slot; sendMany and settledMany replace or erase the
    // shown value only while that still holds.
    p.writeNumber = w->number;
  }
  sendMany(std::move(w));
}

void ProfileSync::sendMany(std::shared_ptr<ManyWrite> w) {
  auto* db = database_();
  if (!db) return settledMany(*w, false);
  ++inFlight_;
  std::weak_ptr<bool> alive = alive_;
  const auto session = session_;
  db->writeKeys(w->account, w->values, w->bases, w->reason,
                [this, alive, session, w](const platform::CloudResult<platform::CloudNothing>& r) {
                  if (alive.expired()) return;
                  --inFlight_;
                  if (session != session_) return;
                  const bool conflict = !r.ok() && r.error().kind == platform::CloudErrorKind::Conflict;
                  if (!conflict || w->bases.empty() || ++w->rebases > kMaxRebases) {
                    if (!r.ok()) log_->warn("Failed to register task with {}", r.error().message);
                    return settledMany(*w, r.ok());
                  }
                  log_->info(
                      "a balance changed in the cloud since it was read; the change ({}) goes again on the new values",
                      w->reason);
                  readRaw(w->account, [this, w](const json* record) {
                    if (!record) return settledMany(*w, false);
                    for (auto it = w->bases.begin(); it != w->bases.end(); ++it) {
                      // The change is taken before its base is overwritten below. A spend from 100
                      // to 70 with 180 now stored becomes 180 to 150.
                      const auto change = changeOf(w->values[it.key()], it.value());
                      const json* stored = storedIn(*record, it.key());
                      it.value() = stored ? *stored : json(nullptr);
                      w->values[it.key()] = plus(amountOf(it.value()), change);
                      auto p = pending_.find(w->account + "/" + it.key());
                      if (p != pending_.end() && p->second.writeNumber == w->number)
                        p->second.value = w->values[it.key()];
                    }
                    sendMany(w);
                  });
                });
}

void ProfileSync::settledMany(const ManyWrite& w, bool ok) {
  for (const auto& slot : w.slots) {
    auto it = pending_.find(slot);
    if (it == pending_.end()) continue;
    it->second.inFlight -= 1;
    it->second.ackedAtRead = reads_;
    // A failed write takes back its shown value, but not where a newer write has put its own
    // since.
    if (!ok && it->second.writeNumber == w.number) pending_.erase(it);
  }
  if (ok && w.rebases > 0 && rebasedLands_) rebasedLands_(w.account);
  if (w.done) w.done(ok);
}

}  // namespace kop::account
