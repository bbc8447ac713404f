/*
 * Loads the profile defaults from the shipped content and from copies with one edit each, and
 * checks the loadout sizes and the refusals. Both paths first load the shipped catalogs, because
 * the codes named in the defaults are checked against those lists.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content_copy.h"
#include "economy/catalogs/profile_defaults.h"

namespace kop::economy {
namespace {

using test::ContentCopy;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = nlohmann::json;

std::shared_ptr<const Catalogs> shippedCatalogs() {
  auto r = loadCatalogs(KOP_CONTENT_DIR);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. Callers
  // assert the returned pointer instead.
  EXPECT_TRUE(r.ok());
  return r.catalogs;
}

TEST(ProfileDefaults, ShippedDefaultsLoadWithFullLoadouts) {
  auto catalogs = shippedCatalogs();
  ASSERT_TRUE(catalogs);
  auto r = loadProfileDefaults(KOP_CONTENT_DIR, *catalogs);
  ASSERT_TRUE(r.ok()) << r.errors.front();
  const ProfileDefaults& d = *r.defaults;
  EXPECT_THAT(d.defaultPoliceChar, ElementsAre("POL01"));
  EXPECT_THAT(d.defaultRobberChar, ElementsAre("ROB01"));
  EXPECT_THAT(d.defaultPets, ElementsAre("PET01"));
  // Current slots must be filled exactly, while the owned lists below may hold more.
  EXPECT_EQ(d.defaultCurrentSlotPoliceQuickchat.size(), kLoadoutSlots);
  EXPECT_EQ(d.defaultCurrentSlotRobberQuickchat.size(), kLoadoutSlots);
  EXPECT_EQ(d.defaultCurrentSlotRobberEmote.size(), kLoadoutSlots);
  // A guest's loadouts come from the owned defaults, so those need four codes too.
  EXPECT_GE(d.defaultPoliceQuickChat.size(), kLoadoutSlots);
  EXPECT_GE(d.defaultEmote.size(), kLoadoutSlots);
}

struct BadDefaults {
  const char* label;
  std::function<void(Json&)> change;
  std::vector<std::string> expected;
};

class BrokenProfileDefaults : public ::testing::TestWithParam<BadDefaults> {};

TEST_P(BrokenProfileDefaults, AreRefused) {
  auto catalogs = shippedCatalogs();
  ASSERT_TRUE(catalogs);
  ContentCopy content;
  content.edit("profile_defaults.json", GetParam().change);
  // Only the defaults in the copy are edited, so the shipped catalogs still match the rest of its
  // codes.
  auto r = loadProfileDefaults(content.dir(), *catalogs);
  EXPECT_FALSE(r.ok());
  ASSERT_FALSE(r.errors.empty());
  // Every fragment must be in the first error, so the edited field has to be reported before
  // anything else.
  for (const auto& part : GetParam().expected) EXPECT_THAT(r.errors.front(), HasSubstr(part));
}

// The slot lists ship with four codes: a fifth breaks "at most 4", and erasing index 3, the last,
// breaks "at least 4". PQC01 is a real code but a police one, so it is refused in a robber list.
const BadDefaults kBadDefaults[] = {
    {"unknown_code", [](Json& j) { j["defaultPets"].push_back("PET09"); }, {"\"defaultPets\"", "PET09", "pets"}},
    {"code_of_the_other_team",
     [](Json& j) { j["defaultRobberQuickChat"][0] = "PQC01"; },
     {"\"defaultRobberQuickChat\"", "PQC01", "robber quick chats"}},
    {"five_slots",
     [](Json& j) { j["defaultCurrentSlotRobberEmote"].push_back("Cool"); },
     {"\"defaultCurrentSlotRobberEmote\"", "at most 4"}},
    {"three_slots",
     [](Json& j) { j["defaultCurrentSlotPoliceQuickchat"].erase(3); },
     {"\"defaultCurrentSlotPoliceQuickchat\"", "at least 4"}},
    {"repeated_owned_code",
     [](Json& j) { j["defaultUnlockBuyPet"].push_back("PET01"); },
     {"\"defaultUnlockBuyPet\"", "repeats \"PET01\""}},
    {"missing_list",
     [](Json& j) { j.erase("defaultEmote"); },
     {"profile_defaults.json", "missing field \"defaultEmote\""}},
    {"number_in_list", [](Json& j) { j["defaultPoliceChar"][0] = 1; }, {"\"defaultPoliceChar\"", "[0]", "string"}},
};

// The labels become test names and, through ContentCopy, folder names, so they must stay unique.
INSTANTIATE_TEST_SUITE_P(Loader, BrokenProfileDefaults, ::testing::ValuesIn(kBadDefaults),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

}  // namespace
}  // namespace kop::economy
