// Settings loading, social address parsing and the group-commit store, without HTTP.
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "account/cloud/email_address.h"
#include "cloud/settings.h"
#include "cloud/sqlite_profile_store.h"
#include "cloud_fixture.h"

namespace kop::cloud::test {
namespace {

TEST(CloudSettingsTest, FileThenEnvironmentOverrideDefaults) {
  auto dir = freshDataDir("settings");
  std::filesystem::create_directories(dir);
  const auto file = dir / "cloud.json";
  std::ofstream(file) << R"({"accessTokenSeconds": 60, "allowedRedirectUris": ["app://a"],
                            "passwordHashStrength": "minimum", "operatorToken": "from-file"})";
  auto s = loadCloudSettings(file, {{"KOPRATU_OPERATOR_TOKEN", "from-env"},
                                    {"KOPRATU_ALLOWED_REDIRECT_URIS", "app://b, app://c"},
                                    {"KOPRATU_MAX_LIST_LENGTH", "9"},
                                    {"KOPRATU_REFRESHTOKENSECONDS", "120"},  // the older spelling
                                    {"UNRELATED", "x"}});
  EXPECT_EQ(s.accessTokenSeconds, 60);
  EXPECT_EQ(s.operatorToken, "from-env");
  EXPECT_EQ(s.allowedRedirectUris, (std::vector<std::string>{"app://b", "app://c"}));
  EXPECT_EQ(s.profileLimits.maxListLength, 9u);
  EXPECT_EQ(s.passwordHashStrength, PasswordHashStrength::Minimum);
  EXPECT_EQ(s.refreshTokenSeconds, 120);

  const std::pair<const char*, const char*> badFiles[] = {
      {R"({"acessTokenSeconds": 60})", "acessTokenSeconds"},
      {R"({"accessTokenSeconds": "soon"})", "accessTokenSeconds"},
      {R"({"accessTokenSeconds": 0})", "accessTokenSeconds"},
      {R"({"passwordHashStrength": "weak"})", "passwordHashStrength"},
      {R"([1, 2])", "JSON object"},
  };
  for (const auto& [text, mention] : badFiles) {
    std::ofstream(file) << text;
    try {
      loadCloudSettings(file, {});
      ADD_FAILURE() << text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(mention), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(loadCloudSettings(dir / "missing.json", {}), std::runtime_error);
  EXPECT_THROW(loadCloudSettings({}, {{"KOPRATU_CLOUD_PORT", "many"}}), std::runtime_error);
  std::filesystem::remove_all(dir);
}

TEST(SocialAddressTest, SuffixMarksAProviderOnlyOnAWellFormedAddress) {
  using account::parseSocialAddress;
  struct Case {
    const char* email;
    const char* provider;  // nullptr: not a social address
    const char* reported;
  };
  const Case cases[] = {
      {"fan@example.comgg", "Google", "fan@example.com"},
      {"fan@example.comfb", "Facebook", "fan@example.com"},
      {"fan@example.comap", "Apple", "fan@example.com"},
      {"fan@example.com", nullptr, nullptr},
      {"fan@shop.gg", nullptr, nullptr},  // "fan@shop." is no address
      {"gg", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto got = parseSocialAddress(c.email);
    ASSERT_EQ(got.has_value(), c.provider != nullptr) << c.email;
    if (!got) continue;
    EXPECT_EQ(got->provider, c.provider);
    EXPECT_EQ(got->reportedEmail, c.reported);
  }
}

TEST(SqliteProfileStoreTest, ConcurrentWritesShareCommitsAndAllLand) {
  auto dir = freshDataDir("store");
  std::filesystem::create_directories(dir);
  constexpr int kThreads = 16;
  constexpr int kWrites = 50;
  {
    SqliteProfileStore store(dir / "p.db");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 1; i <= kWrites; ++i) EXPECT_TRUE(store.writeKey("acct" + std::to_string(t), "Coin", i));
      });
    for (auto& th : threads) th.join();
    EXPECT_LT(store.commits(), static_cast<std::uint64_t>(kThreads * kWrites));
    EXPECT_FALSE(store.readRecord("nobody").has_value());
  }
  SqliteProfileStore reopened(dir / "p.db");
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(reopened.readRecord("acct" + std::to_string(t)), nlohmann::json({{"Coin", kWrites}}));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kop::cloud::test

namespace kop::cloud::test {
namespace {

TEST(CloudServerTest, StartReportsAPortInUseAndStopIsIdempotent) {
  CloudServerConfig config;
  config.dataDir = freshDataDir("port");
  config.port = 0;
  config.settings = testSettings();
  CloudServer first(config);
  first.start();
  config.port = first.port();
  config.dataDir = freshDataDir("port");
  CloudServer second(config);
  try {
    second.start();
    ADD_FAILURE() << "a second server bound the same port";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(std::to_string(first.port())), std::string::npos) << e.what();
  }
  first.stop();
  first.stop();
  std::filesystem::remove_all(config.dataDir);
}

}  // namespace
}  // namespace kop::cloud::test
