/*
 * Checks that the language drop-down restores its position from the preferences and that a choice
 * is stored, saved, logged and followed by the reload callback. Tests call onCreated() first, as
 * it reads the stored position, and then onValueChanged() for a user's choice.
 */
#include <gtest/gtest.h>

#include "memory_preferences.h"
#include "ui/language_picker.h"
#include "ui/preference_adapter.h"

namespace kop::ui {
namespace {

struct PickerFixture : ::testing::Test {
  test::MemoryPreferences prefs;
  int reloads = 0;
  std::vector<std::string> log;
  // Declared last because it uses the members above: they are constructed before it and destroyed
  // after it.
  LangDropDown picker{{"en", "jp"}, prefs, [this] { ++reloads; }, [this](std::string_view l) { log.emplace_back(l); }};
};

TEST_F(PickerFixture, SelectsTheStoredPositionWhenCreated) {
  prefs.setInt("_language_index", 1);
  picker.onCreated();
  EXPECT_EQ(picker.index(), 1);
  // Restoring a selection is not a change, so it must not trigger a reload.
  EXPECT_EQ(reloads, 0);
}

TEST_F(PickerFixture, StoredPositionOutsideTheListSelectsTheFirst) {
  prefs.setInt("_language_index", 7);
  picker.onCreated();
  EXPECT_EQ(picker.index(), 0);
}

TEST_F(PickerFixture, ChangeStoresBothKeysSavesAndRestarts) {
  picker.onCreated();
  picker.onValueChanged(1);
  EXPECT_EQ(prefs.getInt("_language_index", -1), 1);
  EXPECT_EQ(prefs.getString("_language", ""), "jp");
  EXPECT_EQ(prefs.saves, 1);
  EXPECT_EQ(reloads, 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "language changed to jp");
}

TEST_F(PickerFixture, ChoosingTheCurrentLanguageAgainStillStoresAndRestarts) {
  prefs.setInt("_language_index", 0);
  picker.onCreated();
  picker.onValueChanged(0);
  // The index was already 0, but the language code had not been stored; skipping an unchanged
  // choice would leave it unset.
  EXPECT_EQ(prefs.getString("_language", "unset"), "en");
  EXPECT_EQ(reloads, 1);
}

TEST_F(PickerFixture, PositionOutsideTheListChangesNothing) {
  picker.onCreated();
  // With two languages, 2 is the first position past the end and -1 lies before the start. Each is
  // refused with one log line.
  picker.onValueChanged(2);
  picker.onValueChanged(-1);
  EXPECT_FALSE(prefs.hasKey("_language"));
  EXPECT_EQ(reloads, 0);
  EXPECT_EQ(log.size(), 2u);
}

// The picker writes through an adapted store exactly as through any other preference store.
TEST(LangDropDownOverAdaptedStore, WritesReachTheWrappedStore) {
  test::MemoryPreferences store;
  store.setInt("_language_index", 1);
  PreferenceAdapter<test::MemoryPreferences> prefs(store);
  int reloads = 0;
  LangDropDown picker(
      {"en", "jp"}, prefs, [&] { ++reloads; }, [](std::string_view) {});
  picker.onCreated();
  EXPECT_EQ(picker.index(), 1);
  picker.onValueChanged(0);
  // The checks read the wrapped store and not the adapter, so a value held back in the adapter
  // would fail them.
  EXPECT_EQ(store.getString("_language"), "en");
  EXPECT_EQ(store.getInt("_language_index", -1), 0);
  EXPECT_EQ(store.saves, 1);
  EXPECT_EQ(reloads, 1);
}

}  // namespace
}  // namespace kop::ui
