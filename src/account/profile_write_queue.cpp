/*
 * Keeps unacknowledged profile writes in memory and mirrors them to a JSON file. load() fills the
 * list from that file, put() and remove() rewrite it themselves, and whoever changes an entry in
 * place calls save(). An empty list is represented by no file at all. Pointers and references
 * handed out lead into the vector, so they hold only until an entry is added or removed.
 */
#include "account/profile_write_queue.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace kop::account {

ProfileWriteQueue::ProfileWriteQueue(std::filesystem::path file) : file_(std::move(file)) {}

std::string ProfileWriteQueue::load() {
  if (file_.empty()) return "";
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return "";
  std::ifstream in(file_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, broken text gives a discarded value, which is no array and so takes the
  // damaged path, as does one invalid entry among good ones.
  auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  auto valid = [](const nlohmann::json& e) {
    return e.is_object() && e.contains("account") && e["account"].is_string() && e.contains("key") &&
           e["key"].is_string() && e.contains("value") && !e["account"].get<std::string>().empty();
  };
  if (!doc.is_array() || !std::all_of(doc.begin(), doc.end(), valid)) {
    // Kept aside rather than lost: someone may want to see what it held.
    std::filesystem::rename(file_, file_.string() + ".damaged", ec);
    return "unreadable queue of profile writes set aside as " + file_.string() + ".damaged";
  }
  for (const auto& e : doc) {
    Entry entry;
    entry.account = e["account"].get<std::string>();
    entry.key = e["key"].get<std::string>();
    entry.value = e["value"];
    entry.shownInCache = e.value("shownInCache", false);
    // Presence of the field is the flag, because a null base has a meaning of its own: the key was
    // absent.
    entry.hasBase = e.contains("base");
    if (entry.hasBase) entry.base = e["base"];
    if (auto* old = find(entry.account, entry.key))
      old->value = entry.value;
    else
      entries_.push_back(std::move(entry));
  }
  return "";
}

ProfileWriteQueue::Entry* ProfileWriteQueue::find(const std::string& account, const std::string& key) {
  for (auto& e : entries_)
    if (e.account == account && e.key == key) return &e;
  return nullptr;
}

ProfileWriteQueue::Entry& ProfileWriteQueue::put(Entry entry) {
  Entry* slot = find(entry.account, entry.key);
  if (slot) {
    // The place in the queue, the attempt count and whether one is on its way stay the old entry's.
    slot->value = std::move(entry.value);
    slot->hasBase = entry.hasBase;
    slot->base = std::move(entry.base);
    slot->shownInCache = slot->shownInCache || entry.shownInCache;
    slot->writeNumber = entry.writeNumber;
    // A replacement without a callback leaves the earlier one in place.
    if (entry.done) slot->done = std::move(entry.done);
  } else {
    entries_.push_back(std::move(entry));
    slot = &entries_.back();
  }
  save();
  return *slot;
}

void ProfileWriteQueue::remove(const std::string& account, const std::string& key) {
  auto before = entries_.size();
  std::erase_if(entries_, [&](const Entry& e) { return e.account == account && e.key == key; });
  if (entries_.size() != before) save();
}

// Neither the attempt count nor the time is in the file, so nothing is saved here, and after a
// restart the entry is due at once.
void ProfileWriteQueue::backOff(Entry& entry, double now, double retryAfter) {
  entry.sending = false;
  entry.attempts += 1;
  // Attempts 1, 2 and 3 wait 1, 2 and 4 seconds; the seventh would wait 64 and is cut to 60.
  const double wait = std::min(kLongestRetrySeconds, kFirstRetrySeconds * std::pow(2.0, entry.attempts - 1));
  // The cloud's wish can lengthen the wait, but not past 60: on attempt 2, a retryAfter of 10
  // gives 10 seconds.
  entry.nextAt = now + std::max(wait, std::min(retryAfter, kLongestRetrySeconds));
}

// Written aside and renamed into place, so a crash leaves either the old file or the new one.
void ProfileWriteQueue::save() {
  if (file_.empty()) return;
  std::error_code ec;
  if (entries_.empty()) {
    std::filesystem::remove(file_, ec);
    fileError_ = ec ? ec.message() : "";
    return;
  }
  auto doc = nlohmann::json::array();
  for (const auto& e : entries_) {
    doc.push_back({{"account", e.account}, {"key", e.key}, {"value", e.value}, {"shownInCache", e.shownInCache}});
    if (e.hasBase) doc.back()["base"] = e.base;
  }
  const auto aside = file_.string() + ".tmp";
  bool written = false;
  {
    // The inner scope closes the stream, so its buffer is written out before the rename.
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    written = static_cast<bool>(out << doc.dump());
  }
  if (written) std::filesystem::rename(aside, file_, ec);
  fileError_ = !written ? "cannot write " + aside : ec ? ec.message() : "";
}

}  // namespace kop::account
