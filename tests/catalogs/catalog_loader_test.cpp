/*
 * Loads the shipped catalogs once to check their codes, order and flags, then loads edited copies
 * to check what the loader refuses, reports or keeps. The shipped checks share one immutable set
 * of catalogs through their fixture and only read it. Every other test builds its own ContentCopy,
 * changes one or two files in it and passes the copy's folder to loadCatalogs, so the real content
 * stays untouched. The refused edits sit in a table, one edit and its expected error fragments per
 * row, and a single parameterized test runs them all.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content_copy.h"
#include "economy/catalogs/catalogs.h"

namespace kop::economy {
namespace {

using test::ContentCopy;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Json = nlohmann::json;

// Takes any iterable list whose entries catalogCode accepts, so one matcher can check the codes,
// their number and their order together.
template <class List>
std::vector<std::string> codes(const List& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(catalogCode(e));
  return out;
}

class ShippedCatalogs : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so the content is parsed a single time. ADD_FAILURE
  // does not stop the function: every loader error is listed, and loaded is assigned even after a
  // refused load.
  static void SetUpTestSuite() {
    auto r = loadCatalogs(KOP_CONTENT_DIR);
    for (const auto& e : r.errors) ADD_FAILURE() << e;
    loaded = r.catalogs;
  }
  // Null after a refused load. c() dereferences it without a check, so each test asserts it before
  // the first use of c().
  static inline std::shared_ptr<const Catalogs> loaded;
  const Catalogs& c() const { return *loaded; }
};

TEST_F(ShippedCatalogs, CharactersAndPetsHaveTheAgreedCodesInDisplayOrder) {
  ASSERT_TRUE(loaded);
  EXPECT_THAT(codes(c().policeCharacters.animatorLists), ElementsAre("POL01", "POL02", "POL03"));
  EXPECT_THAT(codes(c().robberCharacters.animatorLists), ElementsAre("ROB01", "ROB02", "ROB03"));
  EXPECT_EQ(c().specialPoliceCharacters.animatorLists.at(0)->code, "SPOL01");
  EXPECT_EQ(c().specialRobberCharacters.animatorLists.at(0)->code, "SROB01");
  EXPECT_EQ(c().sharedCharacters.animatorLists.at(0)->code, "INVIS01");
  EXPECT_THAT(codes(c().pets.animatorLists), ElementsAre("PET01", "PET02", "PET03", "PET04"));

  // Position 1 is the second character. Its three paths are built on its code: characters/POL02
  // for the animator, with _head and _pose added for the two pictures.
  const animatorInfo* dewi = c().policeCharacters.animatorLists.at(1);
  EXPECT_EQ(dewi->name, "Sergeant Dewi");
  EXPECT_EQ(dewi->iconHead, "characters/POL02_head");
  EXPECT_EQ(dewi->idlePose, "characters/POL02_pose");
  EXPECT_EQ(dewi->runTimeAnimController, "characters/POL02");
  EXPECT_EQ(c().pets.animatorLists.at(3)->runTimeAnimController, "pets/PET04");

  // Gathered into one vector so that a single comparison fixes both the number of pets and that
  // only the fourth one, PET04, flies.
  std::vector<bool> flying;
  for (const auto& p : c().pets.animatorLists) flying.push_back(p.flyPet);
  EXPECT_THAT(flying, ElementsAre(false, false, false, true));
}

TEST_F(ShippedCatalogs, CosmeticsItemsMapsAndAchievementsSitAtTheirFixedPositions) {
  ASSERT_TRUE(loaded);
  EXPECT_THAT(codes(c().emotes.emoteList),
              ElementsAre("Laugh", "Angry", "Cry", "Love", "Cool", "Shock", "Sleepy", "Wave"));
  EXPECT_THAT(codes(c().quickChats.policeChatList),
              ElementsAre("PQC01", "PQC02", "PQC03", "PQC04", "PQC05", "PQC06", "PQC07", "PQC08"));
  EXPECT_THAT(codes(c().quickChats.robberChatList),
              ElementsAre("RQC01", "RQC02", "RQC03", "RQC04", "RQC05", "RQC06", "RQC07", "RQC08"));
  // Walks both teams' lists through pointers, so neither is copied. The full text must be strictly
  // longer than the short one; equal lengths fail as well.
  for (const auto* list : {&c().quickChats.policeChatList, &c().quickChats.robberChatList})
    for (const auto& chat : *list) {
      EXPECT_FALSE(chat.shortText.empty()) << chat.name;
      EXPECT_GT(chat.fullText.size(), chat.shortText.size()) << chat.name;
    }

  // Compared in order with an array held in code, so a renamed, missing or swapped item fails
  // here. The achievement lists below are tied to their arrays in the same way.
  EXPECT_THAT(codes(c().matchItems.itemsDetails), ElementsAreArray(kMatchItemNames));
  EXPECT_EQ(c().matchItems.itemsDetails.at(10)->itemIcon, "items/10");

  ASSERT_EQ(c().maps.mapDetails.size(), 3u);
  EXPECT_EQ(c().maps.mapDetails.at(0)->name, "Bank Street");
  EXPECT_EQ(c().maps.mapDetails.at(1)->mapScene, "Map02");
  EXPECT_EQ(c().maps.mapDetails.at(2)->name, "Night Market");
  // Compares addresses: the look-up must return the very entry at position 2. The key is therefore
  // not the display name "Night Market", and a map's code need not follow from its position.
  EXPECT_EQ(c().maps.mapDetails.find("Map07"), c().maps.mapDetails.at(2));

  EXPECT_THAT(codes(c().achievements.policeAchievements), ElementsAreArray(kPoliceAchievementCodes));
  EXPECT_THAT(codes(c().achievements.robberAchievements), ElementsAreArray(kRobberAchievementCodes));
  EXPECT_THAT(codes(c().achievements.bothAchievements), ElementsAreArray(kBothAchievementCodes));

  // Positions count from zero: 1 is February, whose last day is 29 as in a leap year, 2 is March
  // with 31 days and 3 is April with 30.
  ASSERT_EQ(c().dayMonth.dayList.size(), 12u);
  EXPECT_EQ(c().dayMonth.dayList.at(2)->name, "March");
  EXPECT_EQ(c().dayMonth.dayList.at(2)->list.size(), 31u);
  EXPECT_EQ(c().dayMonth.dayList.at(1)->list.back(), "29");
  EXPECT_EQ(c().dayMonth.dayList.at(3)->list.size(), 30u);
}

TEST_F(ShippedCatalogs, PricesCoverEveryOfferCombination) {
  ASSERT_TRUE(loaded);
  // Entries are picked by position, so reordering the characters in the content breaks these
  // checks as well as the order test.
  const auto& police = c().policeCharacters.animatorLists;
  const auto& robber = c().robberCharacters.animatorLists;
  // kesh only, both, goldbar only, none
  EXPECT_TRUE(police.at(0)->enableKeshPrice && !police.at(0)->enableGoldbar);
  EXPECT_TRUE(police.at(1)->enableKeshPrice && police.at(1)->enableGoldbar);
  EXPECT_TRUE(!police.at(2)->enableKeshPrice && police.at(2)->enableGoldbar);
  EXPECT_TRUE(!robber.at(1)->enableKeshPrice && !robber.at(1)->enableGoldbar);
  EXPECT_TRUE(robber.at(2)->temporaryDisable);
  EXPECT_TRUE(c().pets.animatorLists.at(2)->holloweenEventOnly);
  // The first goldbar pack is offered for money and the first kesh pack for goldbars, hence two
  // different flags.
  EXPECT_TRUE(c().currencyPacks.goldbarList.at(0)->enableMoney);
  EXPECT_TRUE(c().currencyPacks.keshList.at(0)->enableGoldbar);
}

// A broken copy of the content must be refused, and the error must say where and what.
struct BrokenCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires. ContentCopy also names its folder
  // after it.
  const char* label;
  const char* file;
  // Changes the parsed document in place. The result is written back as well-formed JSON, so a
  // syntax error cannot be expressed here.
  std::function<void(Json&)> change;
  std::vector<std::string> expected;  // substrings of one error line
};

class BrokenCatalog : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenCatalog, IsRefusedWithAnErrorNamingFileEntryAndField) {
  const BrokenCase& tc = GetParam();
  ContentCopy content;
  content.edit(tc.file, tc.change);
  CatalogLoadResult r = loadCatalogs(content.dir());
  EXPECT_FALSE(r.ok());
  // Refusal is all or nothing: one bad field must leave no catalogs at all, not a partial set.
  EXPECT_EQ(r.catalogs, nullptr);
  // Stops here on an empty list, because the failure message below calls front().
  ASSERT_FALSE(r.errors.empty());
  // All fragments must occur in the same line; the file name in one error and the field in another
  // do not count. Further error lines are allowed, and their order does not matter.
  bool matched = false;
  for (const auto& line : r.errors) {
    bool all = true;
    for (const auto& part : tc.expected) all = all && line.find(part) != std::string::npos;
    matched = matched || all;
  }
  EXPECT_TRUE(matched) << "first error: " << r.errors.front();
}

const BrokenCase kBrokenCases[] = {
    {"missing_field",
     "pets.json",
     [](Json& j) { j["animatorLists"][3].erase("flyPet"); },
     {"pets.json", "animatorLists[3] (\"PET04\")", "missing field \"flyPet\""}},
    {"string_for_integer",
     "police_characters.json",
     [](Json& j) { j["animatorLists"][1]["goldPrice"] = "50"; },
     {"police_characters.json", "animatorLists[1] (\"POL02\")", "\"goldPrice\"", "whole number", "string"}},
    {"decimal_for_integer",
     "currency_packs.json",
     [](Json& j) { j["keshList"][0]["amount"] = 1.5; },
     {"currency_packs.json", "keshList[0] (\"KESH_S\")", "\"amount\"", "whole number"}},
    {"integer_beyond_32_bits",
     "emotes.json",
     [](Json& j) { j["emoteList"][4]["keshPrice"] = 3000000000LL; },
     {"emotes.json", "emoteList[4] (\"Cool\")", "\"keshPrice\"", "32-bit"}},
    {"negative_price",
     "quick_chats.json",
     [](Json& j) { j["policeChatList"][5]["goldPrice"] = -20; },
     {"quick_chats.json", "policeChatList[5] (\"PQC06\")", "\"goldPrice\"", "negative"}},
    {"number_for_flag",
     "robber_characters.json",
     [](Json& j) { j["animatorLists"][2]["temporaryDisable"] = 1; },
     {"robber_characters.json", "animatorLists[2] (\"ROB03\")", "\"temporaryDisable\"", "true or false"}},
    {"misspelt_field",
     "emotes.json",
     [](Json& j) { j["emoteList"][0]["flippable"] = true; },
     {"emotes.json", "emoteList[0] (\"Laugh\")", "unknown field \"flippable\""}},
    {"duplicate_code_in_one_list",
     "robber_characters.json",
     [](Json& j) { j["animatorLists"][2]["code"] = "ROB01"; },
     {"robber_characters.json", "animatorLists[2]", "duplicate code \"ROB01\"", "animatorLists[0]"}},
    {"duplicate_phrase_in_one_team",
     "quick_chats.json",
     [](Json& j) { j["robberChatList"][7]["name"] = "RQC02"; },
     {"quick_chats.json", "robberChatList[7]", "duplicate code \"RQC02\""}},
    {"empty_code",
     "pets.json",
     [](Json& j) { j["animatorLists"][0]["code"] = ""; },
     {"pets.json", "animatorLists[0]", "empty code"}},
    {"object_for_list",
     "maps.json",
     [](Json& j) { j["mapDetails"] = Json::object(); },
     {"maps.json", "\"mapDetails\"", "must be a list"}},
    {"entry_not_an_object",
     "maps.json",
     [](Json& j) { j["mapDetails"][1] = "Harbour"; },
     {"maps.json: mapDetails[1]", "expected an object"}},
    {"match_items_out_of_order",
     "match_items.json",
     [](Json& j) { std::swap(j["itemsDetails"][0], j["itemsDetails"][1]); },
     {"match_items.json", "itemsDetails[0]", "must be \"Radar\"", "found \"Boots\""}},
    {"match_item_missing",
     "match_items.json",
     [](Json& j) { j["itemsDetails"].erase(11); },
     {"match_items.json", "itemsDetails[11]", "Sticky Trail"}},
    {"achievement_missing",
     "achievements.json",
     [](Json& j) { j["bothAchievements"].erase(4); },
     {"achievements.json", "bothAchievements[4]", "BA05"}},
    {"reward_names_unknown_code",
     "reward_presets.json",
     [](Json& j) { j["preset"][0]["petReward"].push_back("PET99"); },
     {"reward_presets.json", "preset[0]", "\"petReward\"", "PET99"}},
    {"reward_code_of_the_other_team",
     "reward_presets.json",
     [](Json& j) { j["preset"][1]["policeQuickchatReward"] = {"RQC01"}; },
     {"reward_presets.json", "preset[1]", "\"policeQuickchatReward\"", "RQC01"}},
    {"effects_bus_in_playlist",
     "music_playlist.json",
     [](Json& j) { j["sounds"][1]["audioMixerGroup"] = "Effects"; },
     {"music_playlist.json", "sounds[1] (\"PS_BGM_LobbySong\")", "\"audioMixerGroup\"", "Music"}},
    {"unknown_bus",
     "sound_effects.json",
     [](Json& j) { j["sounds"][0]["audioMixerGroup"] = "Voice"; },
     {"sound_effects.json", "sounds[0]", "\"Voice\""}},
    {"volume_above_one",
     "sound_effects.json",
     [](Json& j) { j["sounds"][2]["volume"] = 1.5; },
     {"sound_effects.json", "sounds[2]", "\"volume\""}},
    {"duplicate_sound",
     "sound_effects.json",
     [](Json& j) { j["sounds"][3]["name"] = "PS_UI_Button_Click"; },
     {"sound_effects.json", "sounds[3]", "duplicate code \"PS_UI_Button_Click\""}},
    {"no_special_look",
     "special_police_characters.json",
     [](Json& j) { j["animatorLists"] = Json::array(); },
     {"special_police_characters.json", "entry 0"}},
    {"not_an_object_at_top",
     "day_month.json",
     [](Json& j) { j = Json::array(); },
     {"day_month.json", "expected an object"}},
};

// Names each case by its label instead of the default running number, so a test filter can pick
// one and stays valid when rows are added.
INSTANTIATE_TEST_SUITE_P(Loader, BrokenCatalog, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

TEST(CatalogLoader, ReportsUnreadableFilesAndCarriesOnToReportOthers) {
  ContentCopy content;
  // Cut off inside the list so that parsing fails. It needs writeRaw, since edit can only write
  // well-formed JSON.
  content.writeRaw("emotes.json", "{\"emoteList\": [");
  std::filesystem::remove(content.file("maps.json"));
  CatalogLoadResult r = loadCatalogs(content.dir());
  EXPECT_FALSE(r.ok());
  // Exactly two: the first failure must not end the load, and an unreadable file must not cause
  // follow-on errors elsewhere. The order is fixed too, emotes before maps.
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_THAT(r.errors[0], HasSubstr("emotes.json: invalid JSON"));
  EXPECT_THAT(r.errors[1], HasSubstr("maps.json: cannot open"));
}

TEST(CatalogLoader, DisabledEntryKeepsEveryPositionAfterIt) {
  ContentCopy content;
  // Disables the first entry because dropping it would show at once: POL02 and POL03 would move
  // from positions 1 and 2 to 0 and 1.
  content.edit("police_characters.json", [](Json& j) { j["animatorLists"][0]["temporaryDisable"] = true; });
  CatalogLoadResult r = loadCatalogs(content.dir());
  // The message is evaluated only when the assertion fails, so front() is not called on the empty
  // error list of a good load.
  ASSERT_TRUE(r.ok()) << r.errors.front();
  const auto& police = r.catalogs->policeCharacters.animatorLists;
  ASSERT_EQ(police.size(), 3u);
  EXPECT_TRUE(police.at(0)->temporaryDisable);
  EXPECT_EQ(police.at(1)->code, "POL02");
  EXPECT_EQ(police.at(2)->code, "POL03");
  EXPECT_EQ(police.indexOf("POL03"), 2u);
}

TEST(CatalogLoader, SameQuickChatCodeInBothTeamListsIsTwoDistinctItems) {
  ContentCopy content;
  // Codes need to be unique only within one team's list. The robber entry takes a police code and
  // its own text, so the two can be told apart.
  content.edit("quick_chats.json", [](Json& j) {
    j["robberChatList"][0]["name"] = "PQC01";
    j["robberChatList"][0]["fullText"] = "Catch me first!";
  });
  CatalogLoadResult r = loadCatalogs(content.dir());
  ASSERT_TRUE(r.ok()) << r.errors.front();
  const SO_QuickchatInfo& chats = r.catalogs->quickChats;
  // True selects the police list, false the robber list.
  const ChatDetails* police = chats.chatList(true).find("PQC01");
  const ChatDetails* robber = chats.chatList(false).find("PQC01");
  ASSERT_NE(police, nullptr);
  ASSERT_NE(robber, nullptr);
  // Different addresses show two separate entries; the texts then show that each look-up stayed in
  // its own team's list.
  EXPECT_NE(police, robber);
  EXPECT_EQ(police->fullText, "Freeze! Hands where I can see them!");
  EXPECT_EQ(robber->fullText, "Catch me first!");
}

TEST(CatalogLoader, RepeatedMonthNamesAreKeptBecauseTheirDayListsAddUp) {
  ContentCopy content;
  // Appends a thirteenth entry, a second February holding only day 30. Unlike the codes in other
  // lists, a repeated month name is accepted.
  content.edit("day_month.json", [](Json& j) { j["dayList"].push_back({{"name", "February"}, {"list", {"30"}}}); });
  CatalogLoadResult r = loadCatalogs(content.dir());
  ASSERT_TRUE(r.ok()) << r.errors.front();
  const SO_DayMonth& form = r.catalogs->dayMonth;
  // Names are not merged, so February is listed twice.
  EXPECT_EQ(form.monthNames().size(), 13u);
  auto february = form.daysOf("February");
  // daysOf joins the lists of all entries with that name in list order: 29 shipped days plus the
  // added one make 30, so index 28 holds "29" and the last is "30".
  ASSERT_EQ(february.size(), 30u);
  EXPECT_EQ(february.front(), "1");
  EXPECT_EQ(february[28], "29");
  EXPECT_EQ(february.back(), "30");
  // The month name is matched case-sensitively, and an unknown one gives an empty list.
  EXPECT_TRUE(form.daysOf("february").empty());
}

}  // namespace
}  // namespace kop::economy
