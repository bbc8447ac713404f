/*
 * Builds sets of known item codes from the catalog files once, then tests profile changes against
 * them. fromCatalogs fills codesByKey_, keyed by profile key, and throws rather than return rules
 * with an empty set. check first takes the changed keys one by one, for negative currency and
 * unknown codes, then the loadouts, which also need the owned lists. It returns the first break it
 * finds and stores nothing, so the caller must act on the answer before writing.
 */
#include "profile_rules.h"

#include <fstream>
#include <stdexcept>

#include "account/cloud/profile_schema.h"

namespace kop::cloud {
namespace {

using nlohmann::json;

// Matched exactly, case included; a currency key left out of this list is not tested for a
// negative value.
constexpr const char* kCurrencyKeys[] = {
    "Coin",       "TotalCollectedCoin",       "Diamond",      "TotalCollectedDiamond",
    "IngameCoin", "TotalCollectedIngameCoin", "IngameClaimed"};

// A loadout and the owned list its slots must come from.
constexpr std::pair<const char*, const char*> kLoadouts[] = {
    {"CurrentQuickchatSlotPolice", "PoliceQuickChat"},
    {"CurrentQuickchatSlotRobber", "RobberQuickChat"},
    {"CurrentEmoteSlot", "EmoteUnlock"},
};

json readFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read catalog " + file.string());
  // With exceptions turned off the parser returns a discarded value for bad JSON, which lets the
  // error below name the file.
  auto j = json::parse(in, nullptr, false);
  if (j.is_discarded()) throw std::runtime_error("catalog " + file.string() + " is not valid JSON");
  return j;
}

// Entries of another shape are skipped and a non-array gives an empty set, which fromCatalogs
// later turns into an error.
std::set<std::string> codes(const json& list, const char* field) {
  std::set<std::string> out;
  if (list.is_array())
    for (const auto& e : list)
      if (e.is_object() && e.contains(field) && e[field].is_string()) out.insert(e[field].get<std::string>());
  return out;
}

}  // namespace

bool ProfileRules::isCurrencyKey(const std::string& key) {
  for (const char* k : kCurrencyKeys)
    if (key == k) return true;
  return false;
}

ProfileRules ProfileRules::fromCatalogs(const std::filesystem::path& dir) {
  ProfileRules r;
  auto add = [&](std::initializer_list<const char*> keys, const std::set<std::string>& set) {
    for (const char* k : keys) r.codesByKey_[k] = set;
  };
  // The owned list and its UnlockBuy key share one set. If "animatorLists" is missing from the
  // object, indexing this temporary yields null, so the set stays empty and the loop at the end
  // throws.
  add({"PoliceUnlockCharacters", "UnlockBuyPolice"},
      codes(readFile(dir / "police_characters.json")["animatorLists"], "code"));
  add({"RobberUnlockCharacters", "UnlockBuyRobber"},
      codes(readFile(dir / "robber_characters.json")["animatorLists"], "code"));
  add({"PetUnlockCharacters", "UnlockBuyPet"}, codes(readFile(dir / "pets.json")["animatorLists"], "code"));
  const json chats = readFile(dir / "quick_chats.json");
  add({"PoliceQuickChat", "UnlockBuyPoliceQuickchat"}, codes(chats["policeChatList"], "name"));
  add({"RobberQuickChat", "UnlockBuyRobberQuickchat"}, codes(chats["robberChatList"], "name"));
  add({"EmoteUnlock", "UnlockBuyEmote"}, codes(readFile(dir / "emotes.json")["emoteList"], "name"));
  for (const auto& [key, set] : r.codesByKey_)
    if (set.empty()) throw std::runtime_error("the catalogs under " + dir.string() + " list no codes for " + key);
  return r;
}

std::optional<RuleBreak> ProfileRules::check(const json& record, const json& changes) const {
  for (const auto& [key, value] : changes.items()) {
    if (isCurrencyKey(key)) {
      // Only a parsed number below zero is refused: 0 passes, and so does a value that does not
      // parse.
      const auto n = account::parseProfileInt(value);
      if (n && *n < 0) return RuleBreak{"negative_balance", "'" + key + "' cannot go below zero."};
      continue;
    }
    auto known = codesByKey_.find(key);
    if (known == codesByKey_.end() || !value.is_array()) continue;
    for (const auto& code : value)
      if (!code.is_string() || !known->second.contains(code.get<std::string>()))
        return RuleBreak{"unknown_item", "'" + key + "' names an item the game does not have: " + code.dump() + "."};
  }
  // The owned list in the same change wins over the stored one. If the record owns A and B, a
  // change setting EmoteUnlock to [A] and CurrentEmoteSlot to [B] is refused as not_owned.
  for (const auto& [loadout, ownedKey] : kLoadouts) {
    if (!changes.contains(loadout) || !changes[loadout].is_array()) continue;
    const bool ownedKnown = changes.contains(ownedKey) || record.contains(ownedKey);
    const json& owned = changes.contains(ownedKey) ? changes[ownedKey] : record.value(ownedKey, json::array());
    // at() relies on fromCatalogs having filled each owned key named in kLoadouts; a new loadout
    // needs its catalog added there, or this throws.
    const auto& catalog = codesByKey_.at(ownedKey);
    for (const auto& code : changes[loadout]) {
      if (!code.is_string() || !catalog.contains(code.get<std::string>()))
        return RuleBreak{"unknown_item",
                         "'" + std::string(loadout) + "' names an item the game does not have: " + code.dump() + "."};
      // A record still without its owned list (a new account's keys arrive side by side) gets the defaults
      // when it is next read, so only a code the catalogs lack is refused then.
      bool has = !ownedKnown;
      // An owned list that is present but not an array owns nothing, so a code in the loadout is
      // then refused.
      if (owned.is_array())
        for (const auto& o : owned) has = has || o == code;
      if (!has)
        return RuleBreak{"not_owned",
                         "'" + std::string(loadout) + "' holds " + code.dump() + ", which this account does not own."};
    }
  }
  return std::nullopt;
}

}  // namespace kop::cloud
