#pragma once
// The default lists a new or repaired profile starts from (owned items, items released for
// purchase, and the three loadouts), read from content/catalogs/profile_defaults.json.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "economy/catalogs/catalogs.h"

namespace kop::economy {

struct ProfileDefaults {
  std::vector<std::string> defaultPoliceChar;
  std::vector<std::string> defaultRobberChar;
  std::vector<std::string> defaultPets;
  std::vector<std::string> defaultPoliceQuickChat;  // also a guest's police loadout
  std::vector<std::string> defaultRobberQuickChat;  // also a guest's robber loadout
  std::vector<std::string> defaultEmote;            // also a guest's emote loadout
  std::vector<std::string> defaultUnlockBuyPolice;
  std::vector<std::string> defaultUnlockBuyRobber;
  std::vector<std::string> defaultUnlockBuyPet;
  std::vector<std::string> defaultUnlockBuyPoliceQuickChat;
  std::vector<std::string> defaultUnlockBuyRobberQuickChat;
  std::vector<std::string> defaultUnlockBuyEmote;
  // The loadout holder copies entries 0 to 3, so each slot default holds exactly four codes.
  std::vector<std::string> defaultCurrentSlotPoliceQuickchat;
  std::vector<std::string> defaultCurrentSlotRobberQuickchat;
  std::vector<std::string> defaultCurrentSlotRobberEmote;  // the emote loadout of both teams
};

inline constexpr std::size_t kLoadoutSlots = 4;

struct [[nodiscard]] ProfileDefaultsLoadResult {
  std::optional<ProfileDefaults> defaults;
  std::vector<std::string> errors;
  bool ok() const { return defaults.has_value(); }
};

// Reads `contentDir`/catalogs/profile_defaults.json. Every code must name an entry of the
// matching catalog, no list may repeat a code, the guest loadouts (the owned quick-chat and emote
// defaults) must hold at least four codes and the slot defaults exactly four.
ProfileDefaultsLoadResult loadProfileDefaults(const std::filesystem::path& contentDir, const Catalogs& catalogs);

}  // namespace kop::economy
