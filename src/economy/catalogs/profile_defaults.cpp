/*
 * Loads the default profile lists and checks them against catalogs that are already loaded. A
 * table of rules drives one loop: each row ties a JSON field to the ProfileDefaults member it
 * fills, the catalog its codes must appear in and its size limits. Errors from parsing, reading
 * and rule checks gather in one LoadErrors, and a single error is enough for the result to carry
 * the errors and no defaults.
 */
#include "economy/catalogs/profile_defaults.h"

#include <functional>
#include <set>

#include "economy/catalogs/json_fields.h"

namespace kop::economy {
namespace {

using detail::FieldReader;
using detail::LoadErrors;

using CodeCheck = std::function<bool(const std::string&)>;

// The returned check captures the list by reference, so it is valid only while the catalog lives.
// Here the checks are local to loadProfileDefaults and the catalogs belong to its caller.
template <class List>
CodeCheck in(const List& list) {
  return [&list](const std::string& code) { return list.contains(code); };
}

// One row of the table. `member` is a pointer to member, so the same loop can fill different lists
// of ProfileDefaults. maxSize also selects the duplicate rule: with 0 repeats are refused, with a
// limit they are allowed.
struct ListRule {
  const char* field;
  std::vector<std::string> ProfileDefaults::*member;
  CodeCheck exists;
  const char* catalog;
  std::size_t minSize;
  std::size_t maxSize;  // 0: no limit
};

}  // namespace

ProfileDefaultsLoadResult loadProfileDefaults(const std::filesystem::path& contentDir, const Catalogs& c) {
  const char* file = catalog_files::kProfileDefaults;
  LoadErrors errors;
  ProfileDefaults d;
  const std::size_t four = kLoadoutSlots;
  const auto& police = c.policeCharacters.animatorLists;
  const auto& robber = c.robberCharacters.animatorLists;
  const auto& pets = c.pets.animatorLists;
  const auto& pchat = c.quickChats.policeChatList;
  const auto& rchat = c.quickChats.robberChatList;
  const auto& emotes = c.emotes.emoteList;
  // The minimum follows the use of the list: owned characters and pets need one code, owned chats
  // and emotes need four because they double as guest loadouts, unlock lists may be empty, and
  // slot lists have minimum and maximum both set to four.
  const ListRule rules[] = {
      {"defaultPoliceChar", &ProfileDefaults::defaultPoliceChar, in(police), "police characters", 1, 0},
      {"defaultRobberChar", &ProfileDefaults::defaultRobberChar, in(robber), "robber characters", 1, 0},
      {"defaultPets", &ProfileDefaults::defaultPets, in(pets), "pets", 1, 0},
      {"defaultPoliceQuickChat", &ProfileDefaults::defaultPoliceQuickChat, in(pchat), "police quick chats", four, 0},
      {"defaultRobberQuickChat", &ProfileDefaults::defaultRobberQuickChat, in(rchat), "robber quick chats", four, 0},
      {"defaultEmote", &ProfileDefaults::defaultEmote, in(emotes), "emotes", four, 0},
      {"defaultUnlockBuyPolice", &ProfileDefaults::defaultUnlockBuyPolice, in(police), "police characters", 0, 0},
      {"defaultUnlockBuyRobber", &ProfileDefaults::defaultUnlockBuyRobber, in(robber), "robber characters", 0, 0},
      {"defaultUnlockBuyPet", &ProfileDefaults::defaultUnlockBuyPet, in(pets), "pets", 0, 0},
      {"defaultUnlockBuyPoliceQuickChat", &ProfileDefaults::defaultUnlockBuyPoliceQuickChat, in(pchat),
       "police quick chats", 0, 0},
      {"defaultUnlockBuyRobberQuickChat", &ProfileDefaults::defaultUnlockBuyRobberQuickChat, in(rchat),
       "robber quick chats", 0, 0},
      {"defaultUnlockBuyEmote", &ProfileDefaults::defaultUnlockBuyEmote, in(emotes), "emotes", 0, 0},
      {"defaultCurrentSlotPoliceQuickchat", &ProfileDefaults::defaultCurrentSlotPoliceQuickchat, in(pchat),
       "police quick chats", four, four},
      {"defaultCurrentSlotRobberQuickchat", &ProfileDefaults::defaultCurrentSlotRobberQuickchat, in(rchat),
       "robber quick chats", four, four},
      {"defaultCurrentSlotRobberEmote", &ProfileDefaults::defaultCurrentSlotRobberEmote, in(emotes), "emotes", four,
       four},
  };

  // On failure the reader has already added its error, so skipping the block still ends in the
  // error branch below.
  auto json = detail::readJsonFile(contentDir / "catalogs" / file, file, errors);
  if (json) {
    FieldReader top(errors, file, *json);
    if (top.isObject()) {
      for (const ListRule& rule : rules) {
        std::size_t before = errors.count();
        std::vector<std::string>& list = d.*rule.member;
        top.textList(rule.field, list);
        // A failed read leaves the list empty, so going on would add a misleading "needs at least
        // 4 codes, has 0" to the real error.
        if (errors.count() != before) continue;
        auto fail = [&](const std::string& what) {
          errors.add(std::string(file) + ": field \"" + rule.field + "\" " + what);
        };
        if (list.size() < rule.minSize)
          fail("needs at least " + std::to_string(rule.minSize) + " codes, has " + std::to_string(list.size()));
        if (rule.maxSize && list.size() > rule.maxSize)
          fail("holds at most " + std::to_string(rule.maxSize) + " codes, has " + std::to_string(list.size()));
        // Fresh for each rule, so a code may appear in both an owned and an unlock list, but not
        // twice within either.
        std::set<std::string> seen;
        for (const auto& code : list) {
          if (!rule.exists(code)) fail("names \"" + code + "\", which is not in the " + rule.catalog);
          // Slot lists may show a phrase twice; owned and released lists are sets.
          if (rule.maxSize == 0 && !seen.insert(code).second) fail("repeats \"" + code + "\"");
        }
      }
      // Runs after the loop, once every rule has asked for its field; earlier, valid fields would
      // be reported as unknown.
      top.finish();
    }
  }

  ProfileDefaultsLoadResult result;
  if (errors.empty())
    result.defaults = std::move(d);
  else
    result.errors = errors.take();
  return result;
}

}  // namespace kop::economy
