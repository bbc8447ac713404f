/*
 * Converts the remote game configuration between JSON text and GameData. Two tables pair each JSON
 * name with a member pointer, and both directions loop over them, so a new member needs a GameData
 * field and one table row to be parsed and described.
 */
#include "account/game_data.h"

#include <nlohmann/json.hpp>

namespace kop::account {
namespace {

using nlohmann::json;

// One table of the text members, so parsing and the snapshot cannot disagree.
constexpr std::pair<const char*, std::string GameData::*> kTextMembers[] = {
    {"Maintenance", &GameData::Maintenance},
    {"MaintenanceMessage", &GameData::MaintenanceMessage},
    {"MaintenanceForceClose", &GameData::MaintenanceForceClose},
    {"Description", &GameData::Description},
    {"ForceUpdate", &GameData::ForceUpdate},
    {"Version", &GameData::Version},
    {"UrlPlaystore", &GameData::UrlPlaystore},
    {"UrlAppstore", &GameData::UrlAppstore},
    {"UrlItchio", &GameData::UrlItchio},
    {"UrlGamejolt", &GameData::UrlGamejolt},
    {"TempDisableBuyGold", &GameData::TempDisableBuyGold},
    {"CanSpawnGoldenBox", &GameData::CanSpawnGoldenBox},
};
// Kept apart from the text table because a member pointer carries its type, and the type check
// differs.
constexpr std::pair<const char*, bool GameData::*> kSwitchMembers[] = {
    {"HolloweenEvent", &GameData::HolloweenEvent},
    {"CristmasEvent", &GameData::CristmasEvent},
};

}  // namespace

// All or nothing: the first member of a wrong type discards what was read so far and names itself
// in the error. Unknown names are ignored.
GameDataParse parseGameData(const std::string& body) {
  json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded()) return {std::nullopt, "not JSON"};
  if (!doc.is_object()) return {std::nullopt, "not a JSON object"};
  GameData data;
  for (const auto& [name, member] : kTextMembers) {
    auto it = doc.find(name);
    // A null counts as absent and leaves the default. The text "true" is still refused for a
    // switch, and a bare true for a text member.
    if (it == doc.end() || it->is_null()) continue;
    if (!it->is_string()) return {std::nullopt, std::string(name) + " is not a string"};
    data.*member = it->get<std::string>();
  }
  for (const auto& [name, member] : kSwitchMembers) {
    auto it = doc.find(name);
    if (it == doc.end() || it->is_null()) continue;
    if (!it->is_boolean()) return {std::nullopt, std::string(name) + " is not true or false"};
    data.*member = it->get<bool>();
  }
  return {data, {}};
}

// Writes every member, empty ones included, and leaves other keys of out alone. out must be an
// object or null; a null turns into an object at the first write.
void describeGameData(const GameData& data, json& out) {
  for (const auto& [name, member] : kTextMembers) out[name] = data.*member;
  for (const auto& [name, member] : kSwitchMembers) out[name] = data.*member;
}

}  // namespace kop::account
