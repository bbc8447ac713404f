/*
 * Builds the snapshot of the listed controllers, leaving out interfaces registered as unlisted.
 */
#include "client/controllers.h"

#include <algorithm>

namespace kop::client {

nlohmann::json Controllers::describeAll() const {
  std::vector<const Entry*> live;
  for (const auto& [key, e] : entries_)
    if (e.listed) live.push_back(&e);
  std::sort(live.begin(), live.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
  nlohmann::json out = nlohmann::json::object();
  // Entries with equal names share one key, so the later registered one's fields remain.
  for (const Entry* e : live) out[e->name] = e->describe ? e->describe() : nlohmann::json::object();
  return out;
}

}  // namespace kop::client
