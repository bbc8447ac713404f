// The headless runner on an in-process hub: scripts of several clients run together, waiting commands
// hold their script until done, and any failure ends the run with file:line and the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "client/compose/headless_runner.h"
#include "client/compose/headless_session.h"
#include "client/compose/headless_snapshot.h"

namespace kop::client {
namespace {

namespace fs = std::filesystem;

class HeadlessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kop-runner-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    opts.inprocess = true;
    opts.home = (dir_ / "home").string();
    opts.commandTimeout = 5;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string script(const std::string& name, const std::string& text) {
    auto p = dir_ / name;
    std::ofstream(p) << text;
    opts.scripts.push_back(p.string());
    return p.string();
  }
  int run() { return runHeadless(opts, out, err); }

  fs::path dir_;
  HeadlessOptions opts;
  std::ostringstream out, err;
};

TEST_F(HeadlessRunnerTest, TwoClientsMeetInARoomAndSpawnOnBothSides) {
  // BOB asks before ALICE's room exists: the join keeps trying until it does.
  script("alice.kop",
         "nick alice\nwait 1\nroom create MEET1 4\nspawn robber\nwait 2\n"
         "expect room.players.length == 2\nexpect room.properties.mapSceneName == \"Bank Street\"\n"
         "expect room.lobbyKeys == [\"roomDisplayName\",\"rName\",\"ver\",\"mapSceneName\"]\n");
  script("bob.kop",
         "nick bob\nroom join meet1\nspawn police\nwait 1\nexpect objects.length == 2\n"
         "expect objects[owner=ALICE].resource == CharRobber\nexpect scene == Map01\n"
         "expect room.players[nickname=ALICE].master == true\ndump " +
             (dir_ / "bob.json").string() + "\n");
  ASSERT_EQ(run(), 0) << err.str();
  auto snap = nlohmann::json::parse(std::ifstream(dir_ / "bob.json"));
  EXPECT_EQ(snap["room"]["properties"]["rName"], "ALICE");
  EXPECT_EQ(snap["room"]["players"][1]["properties"]["Role"], "Police");
  // The UI is a flat list of nodes by path; the match's controls are there.
  ASSERT_TRUE(snap["ui"].is_array());
  ASSERT_FALSE(snap["ui"].empty());
  for (const auto& node : snap["ui"]) {
    ASSERT_TRUE(node.contains("path") && node.contains("visible") && node.contains("interactable") &&
                node.contains("text"))
        << node.dump();
  }
  EXPECT_EQ(snap["ui"][0]["path"].get<std::string>().find('/'), std::string::npos);  // a root comes first
  // Each client keeps its own home.
  EXPECT_TRUE(fs::exists(dir_ / "home" / "1" / "preferences.json"));
  EXPECT_TRUE(fs::exists(dir_ / "home" / "2" / "preferences.json"));
}

TEST_F(HeadlessRunnerTest, ScriptsGiveAndUseItemsInAMatch) {
  script("alice.kop",
         "nick alice\nroom create ITEMS 4\nspawn robber\n"
         "until controllers.GameManager.policeAvatars[0].filled == true 10\n"
         "call GameManager.HostStartOrCancel\nuntil controllers.GameManager.gameStart == true 20\n"
         "item Caught Immune\nexpect objects[owner=ALICE].fields.ItemSlot.item == \"Caught Immune\"\n"
         "expect ui[path=CanvasRoot/SafeAreaUI/ControllerGroup/ButtonItem/Icon].sprite == items/7\n"
         "item use\nuntil objects[owner=ALICE].fields.PlayerCollisionNet.caughtImmune == true 2\n"
         "expect objects[owner=ALICE].fields.PlayerControllerNet.hasItem == false\nwait 3\n");
  script("bob.kop",
         "nick bob\nroom join ITEMS\nspawn police\n"
         "until objects[owner=ALICE].fields.PlayerControllerNet.onCaughtImmune == true 30\nwait 3\n");
  ASSERT_EQ(run(), 0) << err.str();

  // A name outside the item list, or no avatar to hold it, fails the run with the reason.
  opts.scripts.clear();
  script("bad.kop", "nick carol\nroom create ITEMS2 4\nspawn robber\nitem Rocket\n");
  EXPECT_NE(run(), 0);
  EXPECT_NE(err.str().find("unknown item 'Rocket'"), std::string::npos) << err.str();
}

TEST_F(HeadlessRunnerTest, FailuresEndTheRunWithFileLineAndReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"wait 0.1\nexpect scene == Map01\n", ":2: expect scene: expected == \"Map01\", found \"MainMenu\""},
      {"room join NOSUCH\n", ":1: timed out after 5 s: room join NOSUCH"},
      {"until scene == Map01 0.5\n",
       ":1: timed out after 0.5 s: until scene == Map01 (expected == \"Map01\", found \"MainMenu\")"},
      {"spawn robber\n", ":1: spawn: not in a room"},
      {"screenshot shot.png\n", ":1: screenshot needs the graphical client"},
      {"press CanvasRoot/Nothing\n", ":1: press CanvasRoot/Nothing"},
      {"call Nobody.Nothing\n", ":1: call Nobody.Nothing"},
      {"wait 0\nbogus line\n", ":2: unknown command 'bogus'"},
  };
  for (const auto& c : cases) {
    opts.scripts.clear();
    err.str("");
    std::string file = script("bad.kop", c.text);
    EXPECT_EQ(run(), 1) << c.text;
    EXPECT_NE(err.str().find(file + c.reason), std::string::npos) << c.text << " -> " << err.str();
  }
}

// A content folder like the build's, without the first map's file.
fs::path contentWithoutMap01(const fs::path& dir) {
  const fs::path source = KOP_CONTENT_DIR;
  const fs::path content = dir / "content";
  fs::create_directories(content / "maps");
  for (const auto& entry : fs::directory_iterator(source))
    if (entry.path().filename() != "maps")
      fs::create_directory_symlink(entry.path(), content / entry.path().filename());
  for (const auto& entry : fs::directory_iterator(source / "maps"))
    if (entry.path().filename() != "Map01.json")
      fs::create_symlink(entry.path(), content / "maps" / entry.path().filename());
  return content;
}

TEST_F(HeadlessRunnerTest, AMissingMapFailsItsSceneLoadWithTheReason) {
  opts.contentDir = contentWithoutMap01(dir_).string();
  HeadlessSession session(opts, 1);
  session.addScript(0, parseScript("room create NOMAP\n", "nomap.kop"), {});
  std::ostringstream why;
  ASSERT_EQ(session.run(why), 1);
  const std::string expected = "scene Map01 failed to load: map scene Map01: cannot open map ";
  EXPECT_NE(why.str().find("nomap.kop:1: " + expected), std::string::npos) << why.str();
  auto snap = snapshotOf(session.context(0));
  EXPECT_EQ(snap["scene"], "Map01");
  EXPECT_EQ(snap["sceneError"].get<std::string>().rfind(expected.substr(28), 0), 0u) << snap["sceneError"];
  EXPECT_EQ(snap["objects"].size(), 0u) << "no map, no match controller, no avatars";
}

TEST_F(HeadlessRunnerTest, InProcessClientsShareTheEmbeddedCloud) {
  // No cloud address anywhere: the web shop of the run lives in the process. ANN registers; BOB then
  // finds the user name taken, which only a shared service can tell him.
  const std::string page = "CanvasRoot/SafeAreaUI/P_SignIn/";
  auto registration = [&](const std::string& email, const std::string& wait) {
    return "until scene == MainMenu 5\npress " + page + "P_BirthDate/SubmitButton\npress " + page +
           "StartMenu/SignInButtons/ButtonEmail\npress " + page + "AuthorizationPage/ButtonToRegister\n" + wait +
           "type " + page + "RegistrationPage/UsernameInput ann_p\ntype " + page + "RegistrationPage/EmailInputField " +
           email + "\ntype " + page + "RegistrationPage/PasswordInputField secret-77\npress " + page +
           "RegistrationPage/RegisterButton\n";
  };
  script("ann.kop", registration("ann@example.com", "") +
                        "until controllers.Notifications.history[title=System].text == \"Account created! Please "
                        "confirm your e-mail before signing in.\" 5\nwait 3\n");
  script("bob.kop", registration("bob@example.com", "wait 2\n") +
                        "until controllers.Notifications.history.length >= 2 5\n"
                        "expect controllers.Notifications.history[1].text contains \"Registration failed:\"\n");
  EXPECT_EQ(run(), 0) << err.str();
}

TEST_F(HeadlessRunnerTest, OneScriptForSeveralClientsWithTheirIndex) {
  script("all.kop", "nick P${CLIENT}\nwait 0.2\nexpect nickname == P${CLIENT}\n");
  opts.clients = 3;
  EXPECT_EQ(run(), 0) << err.str();
  opts.clients = 2;
  script("second.kop", "wait 0\n");
  script("third.kop", "wait 0\n");
  EXPECT_EQ(run(), 2);  // three scripts for two clients
}

TEST_F(HeadlessRunnerTest, PracticeBotsReachTheInProcessHub) {
  // A practice room's bots are further contexts of this process: they must join through the same hub as
  // the person, not look for a room server that an in-process run does not have.
  script("practice.kop",
         "wait 1\ncall BotCrew.Practice\nuntil room.players.length == 8 20\n"
         "expect room.players[0].master == true\nexpect room.players[7].nickname contains \"[BOT] \"\n");
  EXPECT_EQ(run(), 0) << err.str();
}

TEST_F(HeadlessRunnerTest, TheDemoPlaysAWholeBotMatchToTheRanking) {
  ASSERT_EQ(runDemo(opts, out, err), 0) << err.str() << out.str();
  const std::string story = out.str();
  for (const char* line : {"5 bots", "match starts: robbers [BOT] ", "bag clock ", "WINNER  ", "RANKING",
                           "[BOT] HELANG"})
    EXPECT_NE(story.find(line), std::string::npos) << line << "\n" << story;
  // Start, winner and ranking come in that order, and the ranking lists all five players.
  EXPECT_LT(story.find("match starts"), story.find("WINNER"));
  EXPECT_LT(story.find("WINNER"), story.find("RANKING"));
  const std::string ranking = story.substr(story.find("RANKING"));
  EXPECT_NE(ranking.find("  5. "), std::string::npos) << ranking;
  EXPECT_EQ(story.rfind("demo: done\n"), story.size() - 11) << story;
}

}  // namespace
}  // namespace kop::client
