// Reads content/catalogs/*.json into the Catalogs bundle. Each file mirrors its record type
// field by field; see content/catalogs/README.md for the editing rules.
#include <map>

#include "economy/catalogs/catalogs.h"
#include "economy/catalogs/json_fields.h"

namespace kop::economy {
namespace {

using detail::FieldReader;
using detail::Json;
using detail::LoadErrors;
namespace fs = std::filesystem;

// Reads the list under `field`, one record per element, and refuses empty or repeated codes
// when `uniqueCodes` (positions and codes must each name one entry).
template <class T, class Parse>
CatalogList<T> readList(LoadErrors& errors, FieldReader& owner, std::string_view field, Parse parse,
                        bool uniqueCodes = true) {
  // Without an array the catalog stays empty and no element is parsed.
  const Json* array = owner.array(field);
  if (!array) return {};
  std::vector<T> entries;
  std::map<std::string, std::size_t> firstAt;
  for (std::size_t i = 0; i < array->size(); ++i) {
    // The index becomes part of the location, as in "animatorLists[2]" for the third element, so a
    // message can be traced to its place even when the entry has no usable code.
    std::string where = owner.where() + ": " + std::string(field) + "[" + std::to_string(i) + "]";
    FieldReader r(errors, where, (*array)[i]);
    // A fresh record per element, so no value carries over from the previous one. An element that
    // is not an object keeps these defaults.
    T entry{};
    if (r.isObject()) {
      parse(r, entry);
      r.finish();
    }
    // Elements that are not objects are left out here, since their blank code would add an "empty
    // code" message about a field that was not read.
    if (uniqueCodes && r.isObject()) {
      // This refers into `entry`, so the checks must come before the move below. The map stores
      // its own copy of the code and is unaffected by that move.
      const std::string& code = catalogCode(entry);
      if (code.empty()) {
        errors.add(r.where() + ": empty code");
      } else if (auto [it, fresh] = firstAt.emplace(code, i); !fresh) {
        // emplace leaves an existing key alone, so the stored index stays that of the first use.
        // For codes A, B, A, the entry at 2 is reported as a duplicate first seen at 0, and a
        // further A would name 0 as well.
        errors.add(r.where() + ": duplicate code \"" + code + "\" (first at " + std::string(field) + "[" +
                   std::to_string(it->second) + "])");
      }
    }
    // Faulty entries are stored too, which keeps list positions equal to file positions while
    // reading goes on. An error recorded here makes loadCatalogs withhold the whole result.
    entries.push_back(std::move(entry));
  }
  return CatalogList<T>(std::move(entries));
}

// `parse` is called with the reader for the top-level object, and finish follows once it has read
// its fields. On an early return the target catalog keeps its empty state and loadCatalogs goes on
// to the next file, so one run can gather messages from several files.
template <class Parse>
void loadFile(LoadErrors& errors, const fs::path& dir, const char* file, Parse parse) {
  auto json = detail::readJsonFile(dir / file, file, errors);
  if (!json) return;
  FieldReader top(errors, file, *json);
  if (!top.isObject()) return;
  parse(top);
  top.finish();
}

// Shared by the records that can be owned and refunded; they pass themselves as their Prices part.
// A price and its enable flag are read independently, so a price may be present while its flag is
// off.
void readPrices(FieldReader& r, Prices& p) {
  r.flag("enableGoldbar", p.enableGoldbar);
  r.nonNegative("goldPrice", p.goldPrice);
  r.flag("enableKeshPrice", p.enableKeshPrice);
  r.nonNegative("keshPrice", p.keshPrice);
  r.nonNegative("refundValue", p.refundValue);
}

// A template because characters and pets are separate record types with the same field names.
// nameEntry is given the code, so it has to come after the code is read and before the fields
// whose messages should benefit from it.
template <class Entry>
void readCharacterCore(FieldReader& r, Entry& e) {
  r.text("code", e.code);
  r.nameEntry(e.code);
  r.text("name", e.name);
  r.text("iconHead", e.iconHead);
  r.text("idlePose", e.idlePose);
  r.text("runTimeAnimController", e.runTimeAnimController);
  r.flag("temporaryDisable", e.temporaryDisable);
  r.flag("holloweenEventOnly", e.holloweenEventOnly);
  readPrices(r, e);
}

SO_AnimatorVariant readCharacters(LoadErrors& errors, FieldReader& top) {
  SO_AnimatorVariant c;
  top.text("name", c.name);
  c.animatorLists = readList<animatorInfo>(errors, top, "animatorLists", readCharacterCore<animatorInfo>);
  return c;
}

// The shared fields come first, so the entry is already named when flyPet is read.
void readPet(FieldReader& r, animatorInfo2& e) {
  readCharacterCore(r, e);
  r.flag("flyPet", e.flyPet);
}

// Emotes have no separate code field: the name is passed to nameEntry, and it is also what
// itemDisplayName shows.
void readEmote(FieldReader& r, EmoteDetails& e) {
  r.text("name", e.name);
  r.nameEntry(e.name);
  r.text("displayImage", e.displayImage);
  r.flag("flipable", e.flipable);
  r.textOrNull("animClip", e.animClip);
  r.flag("temporaryDisable", e.temporaryDisable);
  readPrices(r, e);
}

// The short text is what bundle rows, bundle cards and itemDisplayName show for a phrase, while
// the name serves as its identifier.
void readChat(FieldReader& r, ChatDetails& e) {
  r.text("name", e.name);
  r.nameEntry(e.name);
  r.text("shortText", e.shortText);
  r.text("fullText", e.fullText);
  r.flag("temporaryDisable", e.temporaryDisable);
  readPrices(r, e);
}

// Packs are bought rather than owned, so the price fields are read one by one here instead of
// through readPrices, which would also ask for a refundValue.
void readTreasure(FieldReader& r, TreasureDetails& e) {
  r.text("name", e.name);
  r.nameEntry(e.name);
  r.text("purchaseID", e.purchaseID);
  r.text("descriptions", e.descriptions);
  r.text("displayImage", e.displayImage);
  r.nonNegative("amount", e.amount);
  r.flag("temporaryDisable", e.temporaryDisable);
  r.flag("enableMoney", e.enableMoney);
  r.real("moneyPrice", e.moneyPrice);
  // Real numbers get their range check after the read. Zero is accepted, and the entry is still
  // stored, but the recorded error fails the load.
  if (e.moneyPrice < 0) r.error("moneyPrice", "must not be negative");
  r.flag("enableGoldbar", e.enableGoldbar);
  r.nonNegative("goldPrice", e.goldPrice);
  r.flag("enableKeshPrice", e.enableKeshPrice);
  r.nonNegative("keshPrice", e.keshPrice);
}

// The codes are merely collected here. Whether they exist is settled in checkCrossReferences,
// because the catalogs they name come from other files.
void readReward(FieldReader& r, rewardDetails& e) {
  r.text("name", e.name);
  r.nameEntry(e.name);
  r.textList("policeReward", e.policeReward);
  r.textList("robberReward", e.robberReward);
  r.textList("petReward", e.petReward);
  r.textList("policeQuickchatReward", e.policeQuickchatReward);
  r.textList("robberQuickchatReward", e.robberQuickchatReward);
  r.textList("emoteReward", e.emoteReward);
}

void readItem(FieldReader& r, ItemDetails& e) {
  r.text("name", e.name);
  r.nameEntry(e.name);
  r.text("itemIcon", e.itemIcon);
  r.real("effectDuration", e.effectDuration);
  if (e.effectDuration < 0) r.error("effectDuration", "must not be negative");
}

// Maps are identified by mapScene, with `name` as an ordinary field, unlike the records around
// this one.
void readMap(FieldReader& r, MapDetails& e) {
  r.text("mapScene", e.mapScene);
  r.nameEntry(e.mapScene);
  r.text("name", e.name);
}

void readAchievement(FieldReader& r, AchievementDetails& e) {
  r.text("name", e.name);
  r.nameEntry(e.name);
  r.text("achievementName", e.achievementName);
  r.text("description", e.description);
  r.text("condition", e.condition);
  r.int32("point", e.point);
}

void readDayCount(FieldReader& r, dayCount& e) {
  r.text("name", e.name);
  r.nameEntry(e.name);
  r.textList("list", e.list);
}

// Reads one sound; `bus` is the bus every entry of this file must use.
auto soundReader(platform::AudioBus bus) {
  // The bus is captured by value because the returned function outlives this call and its
  // parameter.
  return [bus](FieldReader& r, Sound& e) {
    r.text("name", e.name);
    r.nameEntry(e.name);
    // Read into a local string first because the record holds an enum. An empty string skips both
    // group checks below.
    std::string group;
    r.text("audioMixerGroup", group);
    if (group == "Effects")
      e.audioMixerGroup = platform::AudioBus::Effects;
    else if (group == "Music")
      e.audioMixerGroup = platform::AudioBus::Music;
    else if (!group.empty())
      r.error("audioMixerGroup", "must be \"Effects\" or \"Music\", got \"" + group + "\"");
    // An unrecognised group leaves the record at its default, Effects. In the playlist such an
    // entry therefore gets this message as well as the one above; in the effects list it gets just
    // the one above.
    if (!group.empty() && e.audioMixerGroup != bus)
      r.error("audioMixerGroup", bus == platform::AudioBus::Music ? "must be \"Music\" in the playlist"
                                                                  : "must be \"Effects\" in the effects list");
    r.text("clip", e.clip);
    r.real("volume", e.volume);
    // Both ends are allowed, so a silent sound with volume 0 is valid. Pitch is stricter below: 0
    // is refused.
    if (e.volume < 0 || e.volume > 1) r.error("volume", "must lie between 0 and 1");
    r.real("pitch", e.pitch);
    if (e.pitch <= 0) r.error("pitch", "must be above 0");
    r.flag("loop", e.loop);
  };
}

SO_AudioPreset readSounds(LoadErrors& errors, FieldReader& top, platform::AudioBus bus) {
  SO_AudioPreset p;
  p.sounds = readList<Sound>(errors, top, "sounds", soundReader(bus));
  return p;
}

// Ties positions to codes, for lists in which a position must always mean the same entry. With A,
// B, C expected and A, C found, position 1 reports C in place of B and position 2 is missing.
// Entries beyond the first N are not examined, so a list may be longer than its table.
template <class T, std::size_t N>
void checkFixedCodes(LoadErrors& errors, const char* file, const char* field, const CatalogList<T>& list,
                     const std::array<std::string_view, N>& expected) {
  for (std::size_t i = 0; i < N; ++i) {
    const T* e = list.at(static_cast<std::ptrdiff_t>(i));
    std::string where = std::string(file) + ": " + field + "[" + std::to_string(i) + "]";
    if (!e)
      errors.add(where + ": missing; position " + std::to_string(i) + " must hold \"" + std::string(expected[i]) +
                 "\"");
    else if (catalogCode(*e) != expected[i])
      errors.add(where + ": must be \"" + std::string(expected[i]) + "\", found \"" + catalogCode(*e) + "\"");
  }
}

// The list type is a parameter so that character, pet, chat and emote lists all fit. The look-up
// is exact, so a code differing only in case is reported as absent, once for each time it is
// listed.
template <class List>
void checkCodesExist(LoadErrors& errors, const std::string& where, const char* field,
                     const std::vector<std::string>& codes, const List& list, const char* catalog) {
  for (const auto& code : codes)
    if (!list.contains(code))
      errors.add(where + ": field \"" + field + "\" names \"" + code + "\", which is not in the " + catalog);
}

// Checks that need more than one entry or file at a time. It adds messages and changes no catalog,
// so its steps do not depend on one another's order.
void checkCrossReferences(LoadErrors& errors, const Catalogs& c) {
  using namespace catalog_files;
  const std::pair<const char*, const SO_AnimatorVariant*> firstEntryUsed[] = {
      {kSpecialPolice, &c.specialPoliceCharacters},
      {kSpecialRobber, &c.specialRobberCharacters},
      {kShared, &c.sharedCharacters}};
  for (const auto& [file, variant] : firstEntryUsed)
    if (variant->animatorLists.empty()) errors.add(std::string(file) + ": animatorLists needs at least entry 0");
  checkFixedCodes(errors, kMatchItems, "itemsDetails", c.matchItems.itemsDetails, kMatchItemNames);
  checkFixedCodes(errors, kAchievements, "policeAchievements", c.achievements.policeAchievements,
                  kPoliceAchievementCodes);
  checkFixedCodes(errors, kAchievements, "robberAchievements", c.achievements.robberAchievements,
                  kRobberAchievementCodes);
  checkFixedCodes(errors, kAchievements, "bothAchievements", c.achievements.bothAchievements, kBothAchievementCodes);

  std::size_t i = 0;
  // Preset names may repeat, so the message gives the position along with the name. The index
  // advances inside the string expression, once per preset.
  for (const rewardDetails& r : c.rewardPresets.preset) {
    std::string where = std::string(kRewardPresets) + ": preset[" + std::to_string(i++) + "] (\"" + r.name + "\")";
    // Each reward list is checked against the catalog of its own kind. A code found only among the
    // special or shared characters does not count as a police or robber character.
    checkCodesExist(errors, where, "policeReward", r.policeReward, c.policeCharacters.animatorLists,
                    "police characters");
    checkCodesExist(errors, where, "robberReward", r.robberReward, c.robberCharacters.animatorLists,
                    "robber characters");
    checkCodesExist(errors, where, "petReward", r.petReward, c.pets.animatorLists, "pets");
    checkCodesExist(errors, where, "policeQuickchatReward", r.policeQuickchatReward, c.quickChats.policeChatList,
                    "police quick chats");
    checkCodesExist(errors, where, "robberQuickchatReward", r.robberQuickchatReward, c.quickChats.robberChatList,
                    "robber quick chats");
    checkCodesExist(errors, where, "emoteReward", r.emoteReward, c.emotes.emoteList, "emotes");
  }
}

}  // namespace

// Loading is all or nothing: a single error anywhere means the caller gets the messages and no
// catalogs. The files are read first, in an order that does not matter, and the checks between
// them follow.
CatalogLoadResult loadCatalogs(const fs::path& contentDir) {
  using namespace catalog_files;
  const fs::path dir = contentDir / "catalogs";
  LoadErrors errors;
  auto c = std::make_shared<Catalogs>();

  // Builds the parse step for one character file. `out` refers to a member of the object held by
  // `c`, which stays in place until the result is assembled, so the returned function can safely
  // write to it.
  auto characters = [&](SO_AnimatorVariant& out) {
    return [&errors, &out](FieldReader& top) { out = readCharacters(errors, top); };
  };
  loadFile(errors, dir, kPolice, characters(c->policeCharacters));
  loadFile(errors, dir, kRobber, characters(c->robberCharacters));
  loadFile(errors, dir, kSpecialPolice, characters(c->specialPoliceCharacters));
  loadFile(errors, dir, kSpecialRobber, characters(c->specialRobberCharacters));
  loadFile(errors, dir, kShared, characters(c->sharedCharacters));
  loadFile(errors, dir, kPets, [&](FieldReader& top) {
    top.text("name", c->pets.name);
    c->pets.animatorLists = readList<animatorInfo2>(errors, top, "animatorLists", readPet);
  });
  loadFile(errors, dir, kEmotes, [&](FieldReader& top) {
    c->emotes.emoteList = readList<EmoteDetails>(errors, top, "emoteList", readEmote);
  });
  loadFile(errors, dir, kQuickChats, [&](FieldReader& top) {
    // Each readList call keeps its own record of codes, so one code may appear in both the police
    // and the robber list without being a duplicate. The same holds for the other files with
    // several lists.
    c->quickChats.policeChatList = readList<ChatDetails>(errors, top, "policeChatList", readChat);
    c->quickChats.robberChatList = readList<ChatDetails>(errors, top, "robberChatList", readChat);
  });
  loadFile(errors, dir, kCurrencyPacks, [&](FieldReader& top) {
    c->currencyPacks.goldbarList = readList<TreasureDetails>(errors, top, "goldbarList", readTreasure);
    c->currencyPacks.keshList = readList<TreasureDetails>(errors, top, "keshList", readTreasure);
  });
  loadFile(errors, dir, kRewardPresets, [&](FieldReader& top) {
    // Passing false allows repeated preset names and also turns off the empty-name check.
    c->rewardPresets.preset = readList<rewardDetails>(errors, top, "preset", readReward, false);
  });
  loadFile(errors, dir, kMatchItems, [&](FieldReader& top) {
    c->matchItems.itemsDetails = readList<ItemDetails>(errors, top, "itemsDetails", readItem);
  });
  loadFile(errors, dir, kMaps,
           [&](FieldReader& top) { c->maps.mapDetails = readList<MapDetails>(errors, top, "mapDetails", readMap); });
  loadFile(errors, dir, kAchievements, [&](FieldReader& top) {
    c->achievements.policeAchievements =
        readList<AchievementDetails>(errors, top, "policeAchievements", readAchievement);
    c->achievements.robberAchievements =
        readList<AchievementDetails>(errors, top, "robberAchievements", readAchievement);
    c->achievements.bothAchievements = readList<AchievementDetails>(errors, top, "bothAchievements", readAchievement);
  });
  loadFile(errors, dir, kDayMonth, [&](FieldReader& top) {
    // Entries sharing a month name add their day lists one after the other, so names may repeat.
    c->dayMonth.dayList = readList<dayCount>(errors, top, "dayList", readDayCount, false);
  });
  loadFile(errors, dir, kSoundEffects,
           [&](FieldReader& top) { c->soundEffects = readSounds(errors, top, platform::AudioBus::Effects); });
  loadFile(errors, dir, kMusicPlaylist,
           [&](FieldReader& top) { c->musicPlaylist = readSounds(errors, top, platform::AudioBus::Music); });

  // Cross-checks only mean something once every file read cleanly.
  if (errors.empty()) checkCrossReferences(errors, *c);

  // The errors are tested again because the cross-checks may have added some since the files were
  // read.
  CatalogLoadResult result;
  if (errors.empty())
    result.catalogs = std::move(c);
  else
    result.errors = errors.take();
  return result;
}

}  // namespace kop::economy
