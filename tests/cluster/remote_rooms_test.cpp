// The room service against a scripted directory of other nodes, on the in-process hub and its virtual
// clock: what the lobby is told of other nodes' rooms, what each request does when the room is elsewhere,
// and what a client does with a redirect its transport cannot follow.
#include <gtest/gtest.h>

#include <mutex>

#include "net/service/cluster_directory.h"
#include "netservice/harness.h"

namespace kop::net::test {
namespace {

// Other nodes as a test sets them; this node's publications are kept for the test to read.
class ScriptedDirectory final : public ClusterDirectory {
 public:
  void publishRoom(const std::string&, const std::string&, const wire::RoomEntry& entry, bool visible) override {
    published[entry.name] = {entry.playerCount, visible};
  }
  void withdrawRoom(const std::string&, const std::string&, const std::string& name) override { published.erase(name); }
  void publishUsers(const std::string& appId, int count) override { ownUsers[appId] = count; }
  std::vector<ClusterRoom> remoteRooms(const std::string& appId, const std::string&) const override {
    return appId == "app" ? rooms : std::vector<ClusterRoom>{};
  }
  int remoteUsers(const std::string& appId) const override {
    auto it = users.find(appId);
    return it == users.end() ? 0 : it->second;
  }
  std::optional<NodeAddress> placement(bool) const override { return placeOn; }
  uint64_t generation() const override { return generation_; }

  void setRooms(std::vector<ClusterRoom> now) {
    rooms = std::move(now);
    ++generation_;
  }

  std::vector<ClusterRoom> rooms;
  std::map<std::string, int> users;
  std::optional<NodeAddress> placeOn;
  std::map<std::string, std::pair<int, bool>> published;  // name -> players, visible
  std::map<std::string, int> ownUsers;

 private:
  uint64_t generation_ = 1;
};

ClusterRoom remote(const std::string& name, int players, bool visible = true, bool open = true) {
  return {{"10.0.0.2", 7350}, wire::RoomEntry{name, players, 4, open, false, {}}, visible};
}

struct ClusterWorld {
  explicit ClusterWorld(std::shared_ptr<ScriptedDirectory> d) : directory(std::move(d)), world(def(directory)) {}
  static LocalHubDef def(const std::shared_ptr<ScriptedDirectory>& d) {
    LocalHubDef def;
    def.service.cluster = d;
    def.service.ccuLimits = {{"app", 3}};
    return def;
  }
  std::shared_ptr<ScriptedDirectory> directory;
  World world;
};

TEST(RemoteRooms, TheLobbyListsOtherNodesVisibleRoomsAndTellsWhatChangesAndWhatGoes) {
  auto directory = std::make_shared<ScriptedDirectory>();
  directory->rooms = {remote("FAR1", 1), remote("HIDDEN", 1, false)};
  ClusterWorld cw(directory);
  TestClient& watcher = cw.world.inLobby();
  std::vector<std::string> first;
  for (const auto& e : watcher.rec.roomLists.at(0)) first.push_back(e.name);
  EXPECT_EQ(first, std::vector<std::string>{"FAR1"}) << "a hidden room is joined by name, never listed";

  directory->setRooms({remote("FAR1", 3), remote("FAR2", 1)});
  ASSERT_TRUE(cw.world.runUntil([&] { return watcher.rec.roomLists.size() == 2; }));
  std::map<std::string, int> changed;
  for (const auto& e : watcher.rec.roomLists[1]) changed[e.name] = e.playerCount;
  EXPECT_EQ(changed, (std::map<std::string, int>{{"FAR1", 3}, {"FAR2", 1}}));

  directory->setRooms({remote("FAR2", 1)});
  ASSERT_TRUE(cw.world.runUntil([&] { return watcher.rec.roomLists.size() == 3; }));
  ASSERT_EQ(watcher.rec.roomLists[2].size(), 1u);
  EXPECT_EQ(watcher.rec.roomLists[2][0].name, "FAR1");
  EXPECT_TRUE(watcher.rec.roomLists[2][0].removed);
  cw.world.run(0.5);
  EXPECT_EQ(watcher.rec.roomLists.size(), 3u) << "nothing changed, nothing sent";

  // This node's own rooms and users are published for the others.
  TestClient& host = cw.world.host("NEAR1");
  EXPECT_EQ(directory->published.at("NEAR1"), (std::pair<int, bool>{1, true}));
  EXPECT_EQ(directory->ownUsers.at("app"), 2);
  ASSERT_TRUE(host->leaveRoom());
  ASSERT_TRUE(cw.world.runUntil([&] { return !directory->published.count("NEAR1"); }));
}

TEST(RemoteRooms, ARequestForAnotherNodeFailsAsRefusedWhereTheClientCannotMove) {
  auto directory = std::make_shared<ScriptedDirectory>();
  directory->rooms = {remote("FAR1", 1), remote("FULL", 4)};
  ClusterWorld cw(directory);
  TestClient& c = cw.world.inLobby();
  struct Case {
    std::function<bool()> ask;
    const char* failure;
    JoinError code;
  };
  // The hub has no addresses: a redirect there ends like a refusal, and the client stays in the lobby.
  const Case cases[] = {
      {[&] { return c->joinRoom("FAR1"); }, "join-failed", JoinError::RoomNotFound},
      {[&] { return c->joinRandomRoom(); }, "random-failed", JoinError::NoMatchFound},
      {[&] { return c->createRoom("FAR1", {}); }, "create-failed", JoinError::NameTaken},
  };
  for (const auto& k : cases) {
    const size_t before = c.rec.failures.size();
    ASSERT_TRUE(k.ask());
    ASSERT_TRUE(cw.world.runUntil([&] { return c.rec.failures.size() == before + 1; })) << k.failure;
    EXPECT_EQ(c.rec.log.back(), k.failure);
    EXPECT_EQ(c.rec.failures.back().first, k.code) << k.failure;
    EXPECT_TRUE(c->inLobby());
  }
  directory->placeOn = NodeAddress{"10.0.0.3", 7350};
  const size_t before = c.rec.failures.size();
  ASSERT_TRUE(c->createRoom("NEW1", {}));
  ASSERT_TRUE(cw.world.runUntil([&] { return c.rec.failures.size() == before + 1; }));
  EXPECT_EQ(c.rec.failures.back().first, JoinError::ServerFull);
  EXPECT_TRUE(directory->published.empty()) << "the room was placed elsewhere, not made here";
  EXPECT_TRUE(c.rec.disconnects.empty());
}

TEST(RemoteRooms, TheUserLimitCountsTheOtherNodesUsers) {
  auto directory = std::make_shared<ScriptedDirectory>();
  directory->users = {{"app", 2}};
  ClusterWorld cw(directory);
  cw.world.connected();
  TestClient& over = cw.world.add();
  ASSERT_TRUE(over->connect("app", "eu", "1.0"));
  ASSERT_TRUE(cw.world.runUntil([&] { return !over.rec.disconnects.empty(); }));
  EXPECT_EQ(over.rec.disconnects[0], DisconnectCause::MaxCcuReached);
}

}  // namespace
}  // namespace kop::net::test
