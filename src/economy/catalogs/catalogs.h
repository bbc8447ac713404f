#pragma once
// Every catalog of the game in one read-only bundle, loaded once per client from the content
// folder (content/catalogs/*.json, one file per catalog).
//
//   auto loaded = kop::economy::loadCatalogs(contentDir);
//   if (!loaded.ok()) { for (auto& e : loaded.errors) log(e); ... }
//   const Catalogs& cat = *loaded.catalogs;
//   const animatorInfo* c = cat.policeCharacters.animatorLists.find("POL02");
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "economy/catalogs/audio_catalog.h"
#include "economy/catalogs/character_catalog.h"
#include "economy/catalogs/cosmetic_catalogs.h"
#include "economy/catalogs/form_catalogs.h"
#include "economy/catalogs/match_catalogs.h"
#include "economy/catalogs/shop_catalogs.h"

namespace kop::economy {

struct Catalogs {
  SO_AnimatorVariant policeCharacters;
  SO_AnimatorVariant robberCharacters;
  SO_AnimatorVariant specialPoliceCharacters;  // only entry 0 is used
  SO_AnimatorVariant specialRobberCharacters;  // only entry 0 is used
  SO_AnimatorVariant sharedCharacters;         // entry 0 is the invisible look
  SO_PetVariant pets;
  SO_EmoteInfo emotes;
  SO_QuickchatInfo quickChats;
  SO_TreasureInfo currencyPacks;
  SO_RewardPreset rewardPresets;
  SO_ItemInfo matchItems;
  SO_MapInfo maps;
  SO_Achievements achievements;
  SO_DayMonth dayMonth;
  SO_AudioPreset soundEffects;
  SO_AudioPreset musicPlaylist;
};

// File names under <content>/catalogs/.
namespace catalog_files {
inline constexpr const char* kPolice = "police_characters.json";
inline constexpr const char* kRobber = "robber_characters.json";
inline constexpr const char* kSpecialPolice = "special_police_characters.json";
inline constexpr const char* kSpecialRobber = "special_robber_characters.json";
inline constexpr const char* kShared = "shared_characters.json";
inline constexpr const char* kPets = "pets.json";
inline constexpr const char* kEmotes = "emotes.json";
inline constexpr const char* kQuickChats = "quick_chats.json";
inline constexpr const char* kCurrencyPacks = "currency_packs.json";
inline constexpr const char* kRewardPresets = "reward_presets.json";
inline constexpr const char* kMatchItems = "match_items.json";
inline constexpr const char* kMaps = "maps.json";
inline constexpr const char* kAchievements = "achievements.json";
inline constexpr const char* kDayMonth = "day_month.json";
inline constexpr const char* kSoundEffects = "sound_effects.json";
inline constexpr const char* kMusicPlaylist = "music_playlist.json";
inline constexpr const char* kProfileDefaults = "profile_defaults.json";
}  // namespace catalog_files

struct [[nodiscard]] CatalogLoadResult {
  std::shared_ptr<const Catalogs> catalogs;  // null when anything was refused
  std::vector<std::string> errors;           // one line each: file, entry, field and what is wrong
  bool ok() const { return catalogs != nullptr; }
};

// Reads every catalog file under `contentDir`/catalogs. Malformed data (an unreadable file, bad
// JSON, a missing, mistyped or unknown field, a duplicate code within one list, a negative price,
// match items or achievements out of their fixed order, a reward code that names no entry) is
// refused as a whole: the result then holds every error found and no catalogs.
CatalogLoadResult loadCatalogs(const std::filesystem::path& contentDir);

}  // namespace kop::economy
