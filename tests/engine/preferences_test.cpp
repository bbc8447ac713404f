/*
 * Checks that preferences keep their values and types on disk, and how the store deals with
 * damaged files, mistyped entries and failed writes. A test fills a store or writes raw text to
 * the file, then opens a further Preferences on the same path, which can show nothing but what
 * reached the disk. Changes mark the store dirty until a save succeeds, and the world makes that
 * save at the end of a frame.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "engine/preferences.h"
#include "engine/world.h"

namespace kop::engine {
namespace {

namespace fs = std::filesystem;

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(KOP_BINARY_DIR) / "engine_prefs" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The directory carries the test's name, so tests do not share files, and leftovers of an
    // earlier run are wiped here, since nothing removes them after a test.
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "prefs.json";
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before a store
  // opens the file.
  void write(const std::string& text) { std::ofstream(file) << text; }
  fs::path dir, file;
};

TEST_F(PreferencesTest, ValuesSurviveARestartWithTheirTypes) {
  {
    // The inner scope destroys this store before the file is opened again, as a restart would.
    Preferences p(file);
    p.setString("AloneBug", "Yes");
    p.setInt("EventHolloween", 1);
    p.setFloat("MusicVolume", 0.25f);
    p.setString("Session", "True");
    p.deleteKey("Session");
    ASSERT_TRUE(p.save());
  }
  Preferences p(file);
  EXPECT_TRUE(p.loadStatus());
  EXPECT_EQ(p.getString("AloneBug"), "Yes");
  EXPECT_EQ(p.getInt("EventHolloween"), 1);
  EXPECT_FLOAT_EQ(p.getFloat("MusicVolume"), 0.25f);
  EXPECT_FALSE(p.hasKey("Session"));
  // Absent keys and keys of another type read as the default.
  EXPECT_EQ(p.getString("Missing"), "");
  EXPECT_FLOAT_EQ(p.getFloat("EffectsVolume", 0.75f), 0.75f);
  // "AloneBug" exists but holds a string; the getter neither converts it nor fails, it returns the
  // default.
  EXPECT_EQ(p.getInt("AloneBug", 5), 5);
  EXPECT_EQ(p.getString("EventHolloween", "x"), "x");
  EXPECT_FLOAT_EQ(p.getFloat("EventHolloween", 2.f), 2.f) << "an int is not a float";
}

TEST_F(PreferencesTest, TheWorldSavesChangesAtTheEndOfTheFrame) {
  WorldDef def;
  def.preferencesFile = file;
  World world(def);
  world.prefs().setString("IsBanned", "Yes");
  world.frame(0.02f);
  EXPECT_FALSE(world.prefs().dirty());
  // A second store proves that the value reached the file; the dirty flag alone would not.
  Preferences reread(file);
  EXPECT_EQ(reread.getString("IsBanned"), "Yes");
}

TEST_F(PreferencesTest, ACorruptFileIsKeptAsideAndReplacedByAnEmptyStore) {
  // Three ways to be corrupt: JSON cut off in the middle, valid JSON that is not an object, and
  // bytes that are no JSON at all.
  for (const std::string& bad : {std::string("{\"Username\": \"AB"), std::string("[1, 2]"), std::string("\x01\x02")}) {
    // Without this the copy from the previous round could satisfy the exists check below.
    fs::remove(fs::path(file.string() + ".corrupt"));
    write(bad);
    Preferences p(file);
    EXPECT_FALSE(p.loadStatus()) << bad;
    EXPECT_FALSE(p.hasKey("Username"));
    ASSERT_TRUE(fs::exists(file.string() + ".corrupt"));
    std::ifstream kept(file.string() + ".corrupt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bad) << "nothing of the old file is lost";
    p.setString("Username", "NEW");
    ASSERT_TRUE(p.save());
    EXPECT_EQ(Preferences(file).getString("Username"), "NEW");
  }
}

TEST_F(PreferencesTest, EntriesOfUnknownTypeAreDroppedTheRestKept) {
  // An array fits none of the preference types, and 99999999999 lies beyond the 32-bit limit of
  // 2147483647. Both entries go, yet the load still counts as a success.
  write(R"({"Username": "ABC", "Weird": [1], "Huge": 99999999999, "Vibrate": 1})");
  Preferences p(file);
  EXPECT_TRUE(p.loadStatus());
  EXPECT_EQ(p.getString("Username"), "ABC");
  EXPECT_EQ(p.getInt("Vibrate"), 1);
  EXPECT_FALSE(p.hasKey("Weird"));
  EXPECT_FALSE(p.hasKey("Huge"));
}

TEST_F(PreferencesTest, ValuesOfTheWrongTypeAreNormalisedOnceWithOneLogLine) {
  write(R"({"MusicVolume": "0.5", "EffectsVolume": 1, "SFXVol": "loud", "Mute": 1.0, "InBoostMode": "1",
            "LastSelectBtnIndex": 2.5, "Username": 42, "Language": 0.25, "Other": "kept", "Vibrate": 1})");
  // The sink keeps the last 16 messages in memory, so the test can count what the store logged.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  auto log = std::make_shared<spdlog::logger>("prefs", sink);
  {
    Preferences p(file, log);
    const std::map<std::string, PreferenceType, std::less<>> expected = {
        {"MusicVolume", PreferenceType::Float}, {"EffectsVolume", PreferenceType::Float},
        {"SFXVol", PreferenceType::Float},      {"Mute", PreferenceType::Int},
        {"InBoostMode", PreferenceType::Int},   {"LastSelectBtnIndex", PreferenceType::Int},
        {"Username", PreferenceType::String},   {"Language", PreferenceType::String},
        {"Vibrate", PreferenceType::Int}};
    // Nine keys are expected and "Vibrate" already is an int, which leaves 8. Values that cannot
    // be converted and are dropped count too, while "Other" is not in the map and does not.
    EXPECT_EQ(p.normaliseTypes(expected), 8u);
    EXPECT_EQ(sink->last_formatted(16).size(), 1u) << "one line for all of them";
    EXPECT_FLOAT_EQ(p.getFloat("MusicVolume", 9), 0.5f);
    EXPECT_FLOAT_EQ(p.getFloat("EffectsVolume", 9), 1.f);
    EXPECT_FALSE(p.hasKey("SFXVol")) << "text that is no number reads as absent, so its default applies";
    // 1.0 has no fraction and becomes the int 1, whereas 2.5 below cannot become one and is
    // removed.
    EXPECT_EQ(p.getInt("Mute", 9), 1);
    EXPECT_EQ(p.getInt("InBoostMode", 9), 1);
    EXPECT_FALSE(p.hasKey("LastSelectBtnIndex")) << "a fraction is no index";
    EXPECT_EQ(p.getString("Username"), "42");
    EXPECT_EQ(p.getString("Language"), "0.25");
    EXPECT_EQ(p.getString("Other"), "kept") << "keys nobody expects are left alone";
    // No save is called in this scope, yet the next store expects the mended values, so they must
    // be on disk by the time p is destroyed.
    EXPECT_TRUE(p.dirty());
    EXPECT_EQ(p.normaliseTypes(expected), 0u) << "nothing left to mend";
  }
  // The mended file reads right without any help.
  Preferences reread(file);
  EXPECT_FLOAT_EQ(reread.getFloat("MusicVolume", 9), 0.5f);
  EXPECT_FALSE(reread.hasKey("SFXVol"));
}

TEST_F(PreferencesTest, SavingLeavesNoTemporaryFileAndAFailedWriteKeepsTheOldOne) {
  Preferences p(file);
  p.setString("email", "a@b.c");
  ASSERT_TRUE(p.save());
  for (auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "prefs.json");

  // A temp path that cannot be created (a directory is in the way): the save fails, the store is untouched.
  fs::create_directories(file.string() + ".tmp");
  // The inner directory keeps the blocking one from being empty, so a plain remove cannot clear
  // the way either.
  fs::create_directories(fs::path(file.string() + ".tmp") / "blocker");
  p.setString("email", "changed@b.c");
  EXPECT_FALSE(p.save());
  // A failed save must leave the change marked as unsaved, or it would be lost without notice.
  EXPECT_TRUE(p.dirty());
  EXPECT_EQ(Preferences(file).getString("email"), "a@b.c");

  // The end-of-frame save waits for the next change before it tries again.
  fs::remove_all(file.string() + ".tmp");
  // Returns true without writing although the obstacle is gone: after a failure the store holds
  // back until a value changes, so a lasting fault is not retried in every frame.
  EXPECT_TRUE(p.saveIfDirty());
  EXPECT_EQ(Preferences(file).getString("email"), "a@b.c");
  p.setString("email", "again@b.c");
  EXPECT_TRUE(p.saveIfDirty());
  EXPECT_EQ(Preferences(file).getString("email"), "again@b.c");

  p.setFloat("SFXVol", std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(p.hasKey("SFXVol")) << "a non-finite value is refused";
}

}  // namespace
}  // namespace kop::engine
