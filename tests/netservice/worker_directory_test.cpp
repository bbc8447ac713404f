// The in-process directory of a server's workers, driven directly: a new room and users are found by the others
// at once, a room's changes once its own node has synced too, names and the room limit hold across
// nodes at once, and placement spreads a burst of creations from the front over the workers before any creator has
// arrived.
#include <gtest/gtest.h>

#include "net/service/worker_directory.h"

namespace kop::net {
namespace {

wire::RoomEntry entry(const std::string& name, int players = 1) { return {name, players, 10, true, false, {}}; }

struct ThreeWorkers : ::testing::Test {
  std::shared_ptr<std::atomic<bool>> draining = std::make_shared<std::atomic<bool>>(false);
  WorkerDirectory directory{WorkerDirectoryDef{3, 4, 100, draining}};
  std::shared_ptr<WorkerNode> node(size_t i) { return directory.node(i); }
  std::shared_ptr<WorkerNode> front() { return directory.node(3); }
  void SetUp() override {
    for (size_t i = 0; i <= 3; ++i) directory.setAddress(i, {"", uint16_t(7360 + i)});
  }
  void syncAll() {
    for (size_t i = 0; i <= 3; ++i) node(i)->sync();
  }
};

TEST_F(ThreeWorkers, ANewRoomAndUsersAreFoundAtOnceAndARoomsChangesAtItsNodesTurn) {
  auto before = node(1)->generation();
  node(0)->publishRoom("app", "eu", entry("R"), true);
  node(0)->publishUsers("app", 2);
  // A join may follow the creation by less than the reader's turn: the room is found before its sync.
  ASSERT_EQ(node(1)->remoteRooms("app", "eu").size(), 1u) << "a new room is missed until the reader's sync";
  EXPECT_EQ(front()->remoteUsers("app"), 2) << "a redirected player must not count at both ends";
  node(1)->sync();
  front()->sync();
  auto rooms = node(1)->remoteRooms("app", "eu");
  ASSERT_EQ(rooms.size(), 1u) << "a new room is shared without waiting for its node's turn";
  EXPECT_EQ(rooms[0].entry.name, "R");
  EXPECT_EQ(rooms[0].node.port, 7360) << "a redirect must name the room's worker";
  EXPECT_GT(node(1)->generation(), before);
  EXPECT_EQ(front()->remoteUsers("app"), 2);

  node(0)->publishRoom("app", "eu", entry("R", 5), true);
  node(1)->sync();
  EXPECT_EQ(node(1)->remoteRooms("app", "eu").at(0).entry.playerCount, 1) << "a change waits for its node's turn";
  syncAll();
  EXPECT_EQ(node(1)->remoteRooms("app", "eu").at(0).entry.playerCount, 5);
  EXPECT_TRUE(node(0)->remoteRooms("app", "eu").empty()) << "a node's own room is not remote to it";
  EXPECT_TRUE(node(1)->remoteRooms("app", "us").empty());

  node(0)->withdrawRoom("app", "eu", "R");
  syncAll();
  EXPECT_TRUE(node(1)->remoteRooms("app", "eu").empty());
}

TEST_F(ThreeWorkers, NamesAndTheRoomLimitHoldAcrossWorkersAtOnce) {
  EXPECT_EQ(node(0)->claimRoom("app", "eu", "A"), std::nullopt);
  EXPECT_EQ(node(1)->claimRoom("app", "eu", "A"), JoinError::NameTaken) << "no sync in between";
  EXPECT_EQ(node(1)->claimRoom("app", "us", "A"), std::nullopt) << "another region's name is another name";
  EXPECT_EQ(node(2)->claimRoom("app", "eu", "B"), std::nullopt);
  EXPECT_EQ(node(2)->claimRoom("app", "eu", "C"), std::nullopt);
  EXPECT_EQ(node(1)->claimRoom("app", "eu", "D"), JoinError::ServerFull) << "four rooms on the server";
  node(0)->publishRoom("app", "eu", entry("A"), true);
  node(0)->withdrawRoom("app", "eu", "A");
  EXPECT_EQ(node(1)->claimRoom("app", "eu", "A"), std::nullopt) << "a closed room gives its name back";
}

TEST_F(ThreeWorkers, TheFrontSpreadsABurstOfCreationsOverTheWorkers) {
  std::map<uint16_t, int> placed;
  for (int i = 0; i < 9; ++i) {
    auto to = front()->placement(true);
    ASSERT_TRUE(to);
    EXPECT_EQ(to->host, "") << "same host, the worker's port";
    ++placed[to->port];
  }
  EXPECT_EQ(placed, (std::map<uint16_t, int>{{7360, 3}, {7361, 3}, {7362, 3}}));
}

TEST_F(ThreeWorkers, AWorkerKeepsItsRoomUnlessAnotherIsClearlyLessLoaded) {
  node(0)->publishUsers("app", 2);
  node(1)->publishUsers("app", 2);
  node(2)->publishUsers("app", 2);
  EXPECT_EQ(node(0)->placement(false), std::nullopt) << "equal workers hand no creator back and forth";
  node(0)->publishUsers("app", 5);
  auto to = node(0)->placement(false);
  ASSERT_TRUE(to);
  EXPECT_NE(to->port, 7360);
  EXPECT_TRUE(node(0)->placement(true)) << "a worker that must move finds another";
  node(1)->publishUsers("app", 100);
  node(2)->publishUsers("app", 100);
  EXPECT_EQ(node(0)->placement(true), std::nullopt) << "workers at their connection ceiling take no room";
  node(1)->publishUsers("app", 0);
  draining->store(true);
  EXPECT_EQ(front()->placement(true), std::nullopt) << "a draining server places no room";
}

}  // namespace
}  // namespace kop::net
