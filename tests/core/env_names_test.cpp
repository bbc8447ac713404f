// The one rule from setting names to environment variables, and the older spelling kept as an alias.
#include <gtest/gtest.h>

#include <map>

#include "core/env_names.h"

namespace kop {
namespace {

// Checks how a setting's name turns into environment variable names, and which of them wins when a
// value is looked up. The lookup is a lambda over a map, so the test neither reads nor changes the
// process's real environment.
TEST(EnvNames, CamelCaseBecomesUpperSnakeCaseWithTheRunTogetherAlias) {
  struct Case {
    const char* setting;
    const char* name;
    const char* alias;  // empty: the same as the name
  };
  // A capital starts a new word after a small letter or a digit, and so does the last capital of a
  // run when a small letter follows: URLFeedback splits before the F, httpURL only before the U. A
  // digit stays with the word before it.
  const Case cases[] = {
      {"maxRooms", "KOPRATU_MAX_ROOMS", "KOPRATU_MAXROOMS"},
      {"socialAccountPassword", "KOPRATU_SOCIAL_ACCOUNT_PASSWORD", "KOPRATU_SOCIALACCOUNTPASSWORD"},
      {"maxBufferedCallsPerRoom", "KOPRATU_MAX_BUFFERED_CALLS_PER_ROOM", "KOPRATU_MAXBUFFEREDCALLSPERROOM"},
      {"cloudUrl", "KOPRATU_CLOUD_URL", "KOPRATU_CLOUDURL"},
      {"host", "KOPRATU_HOST", ""},
      {"appIds", "KOPRATU_APP_IDS", "KOPRATU_APPIDS"},
      {"httpURL", "KOPRATU_HTTP_URL", "KOPRATU_HTTPURL"},
      {"URLFeedback", "KOPRATU_URL_FEEDBACK", "KOPRATU_URLFEEDBACK"},
      {"retry2Seconds", "KOPRATU_RETRY2_SECONDS", "KOPRATU_RETRY2SECONDS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(envNameFor(c.setting), c.name) << c.setting;
    // The main name comes first, and a one-word setting such as host must give a single entry, not
    // the same name twice.
    const std::vector<std::string> expected =
        *c.alias ? std::vector<std::string>{c.name, c.alias} : std::vector<std::string>{c.name};
    EXPECT_EQ(envNamesFor(c.setting), expected) << c.setting;
  }
}

TEST(EnvNames, TheNewSpellingWinsAndTheOldOneStillTakesEffect) {
  std::map<std::string, std::string> env{
      {"KOPRATU_MAXROOMS", "3"}, {"KOPRATU_MAX_PLAYERS", "8"}, {"KOPRATU_MAXPLAYERS", "4"}};
  auto lookup = [&env](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(settingFromEnv("maxRooms", lookup), "3");
  // Both spellings are set here, to 8 and 4, so getting 8 shows which one takes precedence.
  EXPECT_EQ(settingFromEnv("maxPlayers", lookup), "8");
  EXPECT_EQ(settingFromEnv("maxObjects", lookup), std::nullopt);
}

}  // namespace
}  // namespace kop
