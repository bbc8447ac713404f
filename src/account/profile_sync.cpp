#include "account/profile_sync.h"

#include <spdlog/spdlog.h>

namespace kop::account {

ProfileSync::ProfileSync(DatabaseLookup database, std::shared_ptr<spdlog::logger> log)
    : database_(std::move(database)), log_(log ? std::move(log) : spdlog::default_logger()) {}

ProfileSync::~ProfileSync() = default;

void ProfileSync::newSession() {
  ++session_;
  pending_.clear();
}

void ProfileSync::write(const std::string& accountId, const std::string& key, const nlohmann::json& value,
                        bool shownInCache, std::function<void(bool)> done) {
  auto* db = database_();
  if (!db || accountId.empty()) return;
  const std::string slot = accountId + "/" + key;
  const auto number = ++writes_;
  if (shownInCache) {
    auto& p = pending_[slot];
    p.value = value;
    p.inFlight += 1;
    p.writeNumber = number;
  }
  ++inFlight_;
  std::weak_ptr<bool> alive = alive_;
  const auto session = session_;
  db->writeKey(
      accountId, key, value,
      [this, alive, session, slot, shownInCache, number, done](const platform::CloudResult<platform::CloudNothing>& r) {
        if (alive.expired()) return;
        --inFlight_;
        if (session != session_) return;
        if (!r.ok()) log_->warn("Failed to register task with {}", r.error().message);
        if (shownInCache) {
          auto it = pending_.find(slot);
          if (it != pending_.end()) {
            it->second.inFlight -= 1;
            it->second.ackedAtRead = reads_;
            // A refused write leaves the cloud's value; the next reload shows it.
            if (!r.ok() && it->second.writeNumber == number) pending_.erase(it);
          }
        }
        if (done) done(r.ok());
      });
}

void ProfileSync::writeMany(const std::string& accountId, const nlohmann::json& values, const std::string& reason,
                            std::function<void(bool)> done) {
  auto* db = database_();
  if (!db || accountId.empty() || !values.is_object()) return;
  const auto number = ++writes_;
  std::vector<std::string> slots;
  for (const auto& [key, value] : values.items()) {
    auto& p = pending_[slots.emplace_back(accountId + "/" + key)];
    p.value = value;
    p.inFlight += 1;
    p.writeNumber = number;
  }
  ++inFlight_;
  std::weak_ptr<bool> alive = alive_;
  const auto session = session_;
  db->writeKeys(accountId, values, reason,
                [this, alive, session, slots, number, done](const platform::CloudResult<platform::CloudNothing>& r) {
                  if (alive.expired()) return;
                  --inFlight_;
                  if (session != session_) return;
                  if (!r.ok()) log_->warn("Failed to register task with {}", r.error().message);
                  for (const auto& slot : slots) {
                    auto it = pending_.find(slot);
                    if (it == pending_.end()) continue;
                    it->second.inFlight -= 1;
                    it->second.ackedAtRead = reads_;
                    if (!r.ok() && it->second.writeNumber == number) pending_.erase(it);
                  }
                  if (done) done(r.ok());
                });
}

void ProfileSync::read(const std::string& accountId, std::function<void(const std::optional<nlohmann::json>&)> done) {
  auto* db = database_();
  if (!db || accountId.empty()) return;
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
    const std::string prefix = accountId + "/";
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->first.compare(0, prefix.size(), prefix) != 0) {
        ++it;
        continue;
      }
      if (it->second.inFlight > 0 || number <= it->second.ackedAtRead) {
        record[it->first.substr(prefix.size())] = it->second.value;
        ++it;
      } else {
        it = pending_.erase(it);  // this read was made after the cloud had the change
      }
    }
    done(record);
  });
}

}  // namespace kop::account
