// A lost connection in a match, two ways. A server that dies in the middle of a match: both headless clients leave the
// map scene for the main menu with the notice for a timed-out connection, and the fresh connection keeper of the menu
// connects again as soon as a server answers on the address once more.
#include "scripted_run.h"

namespace kop::e2e {
namespace {

class LostConnectionEndToEnd : public ScriptedRun {
 protected:
  void SetUp() override { startServerIn("kop-lost-e2e", {"--no-http"}); }
};

TEST_F(LostConnectionEndToEnd, AServerKilledMidMatchSendsTheClientsToTheMenuWithTheTimeOutNotice) {
  const std::string gm = "controllers.GameManager.";
  // After the match begins each client says so with a dump, then waits for the menu and for the keeper to be
  // back in the lobby of the server started again.
  auto afterStart = [&](const std::string& who) {
    return "until " + gm + "gameStart == true 30\nallow disconnect\ndump " + path(who + "_match.json") +
           "\nuntil scene == MainMenu 30\nwait 0.5\ndump " + path(who + "_menu.json") +
           "\nuntil controllers.ConnectionManager.hasJoinLobby == true 40\ndump " + path(who + "_back.json") + "\n";
  };
  auto& host = client("host",
                      "nick HOST\nroom create LOSTE2E 2\nspawn police\nuntil room.players.length == 2 30\n"
                      "until objects.length == 2 30\nwait 1\ncall GameManager.HostStartOrCancel\n" +
                          afterStart("host"));
  auto& guest = client("guest", "nick GUEST\nwait 2\nroom join LOSTE2E\nspawn robber\n" + afterStart("guest"));
  ASSERT_TRUE(waitForFile("host_match.json", 60)) << host.output();
  ASSERT_TRUE(waitForFile("guest_match.json", 30)) << guest.output();
  server_->kill();

  ASSERT_TRUE(waitForFile("host_menu.json", 40)) << host.output();
  ASSERT_TRUE(waitForFile("guest_menu.json", 20)) << guest.output();
  // A server on the same address again: the menus' keepers connect to it by themselves.
  server_ = std::make_unique<Child>(std::vector<std::string>{kServer, "--port", std::to_string(ports_.udp), "--no-http",
                                                             "--data", (dir_ / "server2").string()},
                                    (dir_ / "server2.log").string());
  ASSERT_EQ(host.wait(90), 0) << host.output();
  ASSERT_EQ(guest.wait(30), 0) << guest.output();

  for (const std::string who : {"host", "guest"}) {
    SCOPED_TRACE(who);
    const auto menu = dump(who + "_menu.json");
    EXPECT_EQ(menu["scene"], "MainMenu");
    bool timedOut = false;
    for (const auto& n : menu["controllers"]["Notifications"]["history"])
      timedOut = timedOut || n["text"] == "Your connection timed out.";
    EXPECT_TRUE(timedOut) << menu["controllers"]["Notifications"].dump(1);
    EXPECT_TRUE(menu["room"].is_null() || menu["room"].empty()) << menu["room"].dump(1);
    EXPECT_EQ(dump(who + "_back.json")["controllers"]["ConnectionManager"]["hasJoinLobby"], true);
  }
}

// A client that falls silent mid-match (stopped, as a lost link looks to the server) for longer than the
// server's time-out: the room holds its place, and once it runs again it is sent to the menu, reconnects and
// is put back into the room with the same actor, avatar and side, while the other player never saw it leave.
// The room's objects come back after the resumed match's state (its map scene loads in between), so the
// guest's look waits for them: on a loaded machine that took more than a second.
TEST_F(LostConnectionEndToEnd, APlayerSilentMidMatchComesBackWithTheSameActorAvatarAndSide) {
  const std::string gm = "controllers.GameManager.";
  auto& host = client("host",
                      "nick HOST\nroom create BACKE2E 2\nspawn police\nuntil room.players.length == 2 30\n"
                      "until objects.length == 2 30\nwait 1\ncall GameManager.HostStartOrCancel\n"
                      "until " +
                          gm + "gameStart == true 30\nwait 34\ndump " + path("host_after.json") + "\n");
  // The robber goes for a bag first, so that the clock runs while it is away (when the map lets it reach one).
  auto& guest = client(
      "guest", "nick GUEST\nwait 2\nroom join BACKE2E\nspawn robber\nuntil " + gm +
                   "gameStart == true 30\nseek MoneyBag 8\nallow disconnect\nwait 0.5\ndump " +
                   path("guest_before.json") + "\nuntil " + gm +
                   "resumedMatch == true 40\nuntil objects.length >= 2 30\nwait 1\ndump " + path("guest_back.json") +
                   "\nwait 20\n");  // in the room while the host looks (well after its return, on a slow machine too)
  ASSERT_TRUE(waitForFile("guest_before.json", 60)) << guest.output();
  guest.signal(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::seconds(6));  // past the server's 4 s of silence
  guest.signal(SIGCONT);
  ASSERT_EQ(guest.wait(60), 0) << guest.output();
  ASSERT_EQ(host.wait(30), 0) << host.output();

  auto own = [](const nlohmann::json& snap) {
    for (const auto& o : snap["objects"])
      if (o["mine"] == true && (o["resource"] == "CharRobber" || o["resource"] == "CharPolice")) return o;
    return nlohmann::json();
  };
  auto localActor = [](const nlohmann::json& snap) {
    for (const auto& p : snap["room"]["players"])
      if (p["local"] == true) return p;
    return nlohmann::json();
  };
  const auto before = dump("guest_before.json"), back = dump("guest_back.json");
  ASSERT_FALSE(own(before).is_null()) << before["objects"].dump(1);
  ASSERT_FALSE(own(back).is_null()) << back["objects"].dump(1);
  EXPECT_EQ(own(back)["viewId"], own(before)["viewId"]);
  EXPECT_EQ(own(back)["tag"], "Robber");
  EXPECT_EQ(localActor(back)["actor"], localActor(before)["actor"]);
  EXPECT_EQ(localActor(back)["properties"]["Role"], "Robber");
  EXPECT_EQ(back["room"]["name"], "BACKE2E");
  EXPECT_NE(guest.output().find("rejoining room BACKE2E"), std::string::npos);
  // The host kept the guest in the room all along, with one avatar of it.
  const auto after = dump("host_after.json");
  // Back in the match, not in a lobby, on the host's clock: a running clock read at two server times differs
  // by the time between them; a clock at rest reads the same.
  const auto& g = back["controllers"]["GameManager"];
  const auto& h = after["controllers"]["GameManager"];
  EXPECT_EQ(g["gameStart"], true);
  EXPECT_EQ(g["gameEnded"], false);
  EXPECT_EQ(g["startMoneybag"], h["startMoneybag"]);
  const double guestClock = g["holdTimer"].get<double>(), hostClock = h["holdTimer"].get<double>();
  if (h["startMoneybag"] == true)
    EXPECT_NEAR(guestClock + g["serverTime"].get<double>(), hostClock + h["serverTime"].get<double>(), 0.5);
  else
    EXPECT_NEAR(guestClock, hostClock, 0.05);
  EXPECT_EQ(after["room"]["players"].size(), 2u);
  int guestAvatars = 0;
  for (const auto& o : after["objects"]) guestAvatars += o["owner"] == "GUEST" && o["resource"] == "CharRobber";
  EXPECT_EQ(guestAvatars, 1);
}

}  // namespace
}  // namespace kop::e2e
