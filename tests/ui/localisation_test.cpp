/*
 * Checks the shipped text tables and the path from a chosen language to the text and font on a
 * label. TextTable reads and validates one JSON file, Localisation picks the table and falls back
 * to the default language, and the translators pass its text to a label. Most lookups run against
 * the real content directory, so an edit to the shipped texts can fail these tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixture_lines.h"
#include "memory_preferences.h"
#include "ui/language_picker.h"
#include "ui/localisation.h"
#include "ui/text_keys.h"
#include "ui/text_translator.h"

namespace kop::ui {
namespace {

using ::testing::HasSubstr;

const std::filesystem::path kTextDir = std::filesystem::path(KOP_CONTENT_DIR) / "text";

struct Logged {
  std::vector<std::string> lines;
  // The returned function points back at this object, so a Logged has to outlive the Localisation
  // that uses it; the tests declare it first for that reason.
  LogFn fn() {
    return [this](std::string_view l) { lines.emplace_back(l); };
  }
};

// The parameter is a language code, which is also the table's file name without ".json".
class LanguageTable : public ::testing::TestWithParam<std::string_view> {};

// The fixture is the list of every key the client's own code shows; a key missing from any
// shipped language (or blank there) fails here instead of showing an empty label.
TEST_P(LanguageTable, HoldsEveryRequiredKeyWithText) {
  auto loaded = TextTable::loadFile(kTextDir / (std::string(GetParam()) + ".json"));
  ASSERT_TRUE(loaded.table) << loaded.error;
  auto keys = test::fixtureLines("required_text_keys.txt");
  // A fixture that cannot be opened gives an empty list, and the loop below would then pass
  // without checking anything. The count has to be updated when a required key is added or
  // removed.
  ASSERT_EQ(keys.size(), 81u);
  for (const auto& key : keys) {
    const std::string* text = loaded.table->find(key);
    ASSERT_NE(text, nullptr) << GetParam() << " lacks " << key;
    EXPECT_FALSE(text->empty()) << GetParam() << " has no text for " << key;
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguageTable, ::testing::ValuesIn(kShippedLanguages));

TEST(Localisation, EveryShippedTableHasExactlyTheEnglishKeys) {
  auto en = TextTable::loadFile(kTextDir / "en.json");
  ASSERT_TRUE(en.table);
  for (std::string_view lang : kShippedLanguages) {
    auto other = TextTable::loadFile(kTextDir / (std::string(lang) + ".json"));
    ASSERT_TRUE(other.table) << other.error;
    // The key sets are compared whole, so a key that only a translation has fails just like one it
    // lacks.
    EXPECT_EQ(en.table->keys(), other.table->keys()) << lang;
  }
}

TEST(Localisation, LooksUpTheChosenLanguage) {
  Logged log;
  Localisation texts({kTextDir, "en", "jpFont", "jpFontRich", log.fn()});
  EXPECT_TRUE(texts.setLanguage("jp"));
  EXPECT_EQ(texts.language(), "jp");
  EXPECT_EQ(texts.text(TextKeys::kSTART), "スタート");
  // An empty code counts as a valid request: the call succeeds and nothing is logged, unlike an
  // unknown code.
  EXPECT_TRUE(texts.setLanguage(""));  // empty preference: the default language
  EXPECT_EQ(texts.language(), "en");
  EXPECT_EQ(texts.text(TextKeys::kSTART), "Start");
  EXPECT_TRUE(log.lines.empty());
}

TEST(Localisation, MissingKeyYieldsEmptyTextAndIsLoggedOnce) {
  Logged log;
  Localisation texts({kTextDir, "en", "", "", log.fn()});
  ASSERT_TRUE(texts.setLanguage("en"));
  EXPECT_EQ(texts.labelText("NOSUCHKEY"), "");
  EXPECT_EQ(texts.labelText("NOSUCHKEY"), "");
  // Two lookups of the same key give one line, so a label refreshed repeatedly does not flood the
  // log. The count is kept per key: "start" below is a new missing key and adds a second line.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_THAT(log.lines[0], HasSubstr("NOSUCHKEY"));
  EXPECT_EQ(texts.labelText("start"), "");  // keys are case-sensitive
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST(Localisation, UnknownLanguageFallsBackToTheDefaultTable) {
  Logged log;
  Localisation texts({kTextDir, "en", "", "", log.fn()});
  // False reports that the requested language was not loaded, yet the object stays usable: the
  // English table is in place and lookups work.
  EXPECT_FALSE(texts.setLanguage("fr"));
  EXPECT_EQ(texts.language(), "en");
  EXPECT_EQ(texts.text(TextKeys::kCANCEL), "Cancel");
  ASSERT_FALSE(log.lines.empty());
  EXPECT_THAT(log.lines[0], HasSubstr("\"fr\""));
}

// Here the default table cannot be loaded either, so there is nothing to fall back to. Lookups
// must still return empty text.
TEST(Localisation, BeforeAnyTableEveryKeyIsEmpty) {
  Logged log;
  Localisation texts({"/nonexistent", "en", "", "", log.fn()});
  EXPECT_FALSE(texts.setLanguage("en"));
  EXPECT_EQ(texts.text(TextKeys::kSTART), "");
}

TEST(TextTable, RefusesATableWithANonTextValue) {
  // One bad value rejects the whole table, including the valid "START", and the error names both
  // the file and the key. The two inputs below fail earlier: one is an array instead of an object,
  // the other is cut off.
  auto r = TextTable::parse(R"({"START": "Start", "FULL": 3})", "xx.json");
  EXPECT_FALSE(r.table);
  EXPECT_THAT(r.error, HasSubstr("xx.json"));
  EXPECT_THAT(r.error, HasSubstr("\"FULL\""));
  EXPECT_FALSE(TextTable::parse("[\"START\"]", "xx.json").table);
  EXPECT_THAT(TextTable::parse("{", "xx.json").error, HasSubstr("invalid JSON"));
}

// Both fields begin as "unset", so a test can tell an empty text that was written from a label
// that was never touched.
struct RecordingLabel : ITextLabel {
  void setFont(const std::string& f) override { font = f; }
  void setText(const std::string& t) override { text = t; }
  std::string font = "unset";
  std::string text = "unset";
};

TEST(TextTranslator, JapaneseSwitchesToTheSpecialFontOthersKeepTheirOwn) {
  Localisation texts({kTextDir, "en", "jpFont", "jpFontRich", [](std::string_view) {}});
  test::MemoryPreferences prefs;
  RecordingLabel plain, rich;
  TextTranslator plainT("JOIN", "Arial");
  RichTextTranslator richT("JOIN", "ArialRich");

  prefs.setString("_language", "jp");
  // The stored language and the loaded table are changed together before the labels are shown,
  // because onShown() receives both.
  texts.setLanguage(prefs.getString("_language"));
  plainT.onShown(texts, prefs, plain);
  richT.onShown(texts, prefs, rich);
  EXPECT_EQ(plain.font, "jpFont");
  EXPECT_EQ(rich.font, "jpFontRich");
  EXPECT_EQ(plain.text, "参加");

  prefs.setString("_language", "en");
  texts.setLanguage(prefs.getString("_language"));
  // The same translators are shown again, so the Japanese font must not have replaced the label's
  // own font for good.
  plainT.onShown(texts, prefs, plain);
  richT.onShown(texts, prefs, rich);
  EXPECT_EQ(plain.font, "Arial");
  EXPECT_EQ(rich.font, "ArialRich");
  EXPECT_EQ(rich.text, "Join");
}

TEST(TextTranslator, LabelWithAMissingKeyShowsNoText) {
  Logged log;
  Localisation texts({kTextDir, "en", "", "", log.fn()});
  texts.setLanguage("en");
  test::MemoryPreferences prefs;
  RecordingLabel label;
  TextTranslator("NOTAKEY", "Arial").onShown(texts, prefs, label);
  // An empty string here means the translator did write to the label, whose text started as
  // "unset". The font is applied even though the key is missing.
  EXPECT_EQ(label.text, "");
  EXPECT_EQ(label.font, "Arial");
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
}  // namespace kop::ui
