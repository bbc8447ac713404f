// Server settings: the JSON file, environment overrides, and refusals of bad values.
#include <gtest/gtest.h>

#include <map>

#include "server_settings.h"

namespace kop::server {
namespace {

// Applies the file first and the environment to the same settings after it, so each value shows
// which source won: the environment, then the file, then the default.
TEST(ServerSettings, FileThenEnvironmentOverrideTheDefaults) {
  ServerSettings s;
  std::string error;
  ASSERT_TRUE(applySettingsJson(R"({"port": 9000, "maxRooms": 12, "serverTimeout": 2.5, "rejoinGrace": 45,
      "ccuLimits": {"app-1": 20, "app-2": 0}, "appIds": ["app-1", "app-2"], "maxPlayersPerRoom": 12})",
                                s, error))
      << error;
  EXPECT_EQ(s.port, 9000);
  EXPECT_EQ(s.service.maxRooms, 12);
  EXPECT_DOUBLE_EQ(s.service.serverTimeout, 2.5);
  EXPECT_DOUBLE_EQ(s.service.rejoinGraceSeconds, 45);
  EXPECT_EQ(s.service.ccuLimitFor("app-1"), 20);
  // An application that ccuLimits doesn't name gets 0, the same value app-2 is given outright.
  EXPECT_EQ(s.service.ccuLimitFor("other"), 0);
  EXPECT_EQ(s.httpPort, 7380) << "untouched keys keep their defaults";

  std::map<std::string, std::string> env = {{"KOPRATU_MAX_ROOMS", "50"},
                                            {"KOPRATU_APP_IDS", "a, b ,c"},
                                            {"KOPRATU_CCU_LIMITS", "a=5,b=7"},
                                            {"KOPRATU_HTTP_PORT", "8080"},
                                            {"KOPRATU_HOST", "0.0.0.0"},
                                            {"KOPRATU_VOICE_PORT", "7400"},
                                            {"KOPRATU_VOICE_SECRET", "a secret of thirty-two characters"},
                                            // the older run-together spelling still counts; the new one wins
                                            {"KOPRATU_MAXOBJECTSPERROOM", "77"},
                                            {"KOPRATU_MAXROOMS", "3"}};
  // The lookup is passed in, so the test needs no change to the real environment. A null answer
  // means the variable isn't set.
  auto getenv = [&](const char* n) -> const char* {
    auto it = env.find(n);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  ASSERT_TRUE(applyEnvironment(s, getenv, error)) << error;
  // Three sources compete: 12 from the file, 3 from the old spelling and 50 from the new one,
  // which wins.
  EXPECT_EQ(s.service.maxRooms, 50);
  // The blanks around "b" in the list are trimmed.
  EXPECT_EQ(s.service.appIds, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(s.service.ccuLimitFor("b"), 7);
  EXPECT_EQ(s.httpPort, 8080);
  EXPECT_EQ(s.host, "0.0.0.0");
  // No variable names the port, so the file's value stays.
  EXPECT_EQ(s.port, 9000);
  EXPECT_EQ(s.service.maxObjectsPerRoom, 77);
  EXPECT_EQ(s.voicePort, 7400);
  EXPECT_EQ(s.voiceSecret, "a secret of thirty-two characters");
}

// Goes through bad files, then one bad variable. Each error has to name the setting at fault, so
// that an operator can find it.
TEST(ServerSettings, BadValuesAreRefusedAndChangeNothing) {
  // Each pair is a file's text and a part of the error it must give.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"[1,2]", "JSON object"},
      {"{not json", "JSON object"},
      {R"({"maxRoom": 3})", "unknown setting \"maxRoom\""},
      {R"({"port": 70000})", "\"port\" must be an integer 1..65535"},
      {R"({"maxPlayersPerRoom": 1})", "maxPlayersPerRoom"},
      {R"({"maxRooms": "10"})", "maxRooms"},
      {R"({"appIds": ["ok", ""]})", "appIds"},
      {R"({"ccuLimits": {"a": -1}})", "ccuLimits"},
      {R"({"maxRooms": 5, "serverTimeout": 0})", "serverTimeout"},
      {R"({"voicePort": -2})", "voicePort"},
      {R"({"rejoinGrace": -1})", "rejoinGrace"},
      {R"({"voiceSecret": "too short to sign with"})", "voiceSecret"},
  };
  for (const auto& [text, reason] : files) {
    // Fresh settings each time, so one refused file can't influence the next.
    ServerSettings s;
    std::string error;
    EXPECT_FALSE(applySettingsJson(text, s, error)) << text;
    EXPECT_NE(error.find(reason), std::string::npos) << text << ": " << error;
    // Matters most for the file with maxRooms 5 and serverTimeout 0: the first value is good, but
    // the second is refused, so the 5 must not be kept.
    EXPECT_EQ(s.service.maxRooms, ServerSettings{}.service.maxRooms) << "all or nothing: " << text;
  }
  ServerSettings s;
  std::string error;
  // Answers for one variable only, with an entry that lacks the "=" and number that "a=5" has.
  auto env = [](const char* n) -> const char* {
    return std::string(n) == "KOPRATU_CCU_LIMITS" ? "app-without-limit" : nullptr;
  };
  EXPECT_FALSE(applyEnvironment(s, env, error));
  // Compared in full, unlike the file errors: the text names the variable and not the JSON key,
  // and gives the allowed range.
  EXPECT_EQ(error, "KOPRATU_CCU_LIMITS must be an object of application id -> integer 0..10000000");
}

}  // namespace
}  // namespace kop::server
