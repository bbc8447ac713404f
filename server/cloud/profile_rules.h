#pragma once
// What no client could legitimately write to its own profile, checked before a change is stored: a
// negative currency value, an unlock or release of a code the catalogs do not hold, a loadout slot holding
// something the account does not own. The codes come from the game's catalog files (content/catalogs).
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace kop::cloud {

struct RuleBreak {
  std::string code;  // "negative_balance", "unknown_item", "not_owned": part of the wire format
  std::string message;
};

class ProfileRules {
 public:
  // Reads the catalogs under `catalogDir`; throws std::runtime_error naming the file that cannot be read.
  static ProfileRules fromCatalogs(const std::filesystem::path& catalogDir);

  // `record` is the stored record (an object, maybe empty); `changes` the keys about to replace its values,
  // already checked against the key table. Loadouts are checked against the owned lists as they will be.
  std::optional<RuleBreak> check(const nlohmann::json& record, const nlohmann::json& changes) const;

  static bool isCurrencyKey(const std::string& key);

 private:
  std::map<std::string, std::set<std::string>> codesByKey_;  // owned and released lists -> catalog codes
};

}  // namespace kop::cloud
