#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "fixture_lines.h"
#include "ui/preference_keys.h"

namespace kop::ui::prefs {
namespace {

// The fixture is the agreed key table; the registry must hold exactly those keys, spelt and typed
// the same, with the same defaults for an absent key.
TEST(PreferenceKeys, RegistryMatchesTheAgreedKeyTable) {
  auto rows = test::fixtureLines("preference_keys.txt");
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(kAllPrefKeys.size(), rows.size());
  for (const auto& row : rows) {
    std::stringstream in(row);
    std::string key, type, def;
    std::getline(in, key, ',');
    std::getline(in, type, ',');
    std::getline(in, def);
    const PrefKey* k = findPrefKey(key);
    ASSERT_NE(k, nullptr) << key;
    SCOPED_TRACE(key);
    if (type == "string") {
      EXPECT_EQ(k->type, PrefType::String);
      EXPECT_EQ(k->defaultString, def);
    } else if (type == "int") {
      EXPECT_EQ(k->type, PrefType::Int);
      EXPECT_EQ(k->defaultInt, def.empty() ? 0 : std::stoi(def));
    } else {
      EXPECT_EQ(k->type, PrefType::Float);
      EXPECT_FLOAT_EQ(k->defaultFloat, def.empty() ? 0.0f : std::stof(def));
    }
  }
}

TEST(PreferenceKeys, KeysAreUniqueAndCaseSensitive) {
  std::set<std::string_view> seen;
  for (const PrefKey& k : kAllPrefKeys) EXPECT_TRUE(seen.insert(k.key).second) << k.key;
  EXPECT_EQ(findPrefKey("username"), nullptr);
  EXPECT_EQ(std::string_view(kUsername), "Username");
  EXPECT_EQ(std::string_view(kLanguage), "_language");
}

}  // namespace
}  // namespace kop::ui::prefs
