// A player whose connection times out in a room: the room holds its place (actor, objects, properties) for
// the grace time and lets it back with its ticket; after the grace time it is gone as any leaver; a ticket
// is good only for its own player.
#include <gtest/gtest.h>

#include "harness.h"

namespace kop::net::test {
namespace {

class RejoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = &w.host("HOLD1");
    guest = &w.joiner("HOLD1");
    avatar = (*guest)->createObject("CharRobber", Vec3{1, 2, 0}, Vec3{});
    ASSERT_NE(avatar, 0);
    (*guest)->setLocalPlayerProperties({{"Role", std::string("Robber")}});
    ASSERT_TRUE(w.runUntil([&] { return (*host)->object(avatar) != nullptr; }));
    actor = (*guest)->localActor();
  }
  // The guest's link goes silent until both ends have given up on each other.
  void loseGuest() {
    w.hub.setLinkCut(guest->link, true);
    ASSERT_TRUE(w.runUntil([&] { return !guest->rec.disconnects.empty(); }, 15));
    EXPECT_EQ(guest->rec.disconnects.back(), DisconnectCause::ClientTimeout);
    w.hub.setLinkCut(guest->link, false);
  }
  void reconnectGuest() {
    ASSERT_TRUE((*guest)->connect("app", "eu", "1.0"));
    ASSERT_TRUE(w.runUntil([&] { return (*guest)->isConnected(); }));
  }

  LocalHubDef def() {
    LocalHubDef d;
    d.service.rejoinGraceSeconds = 30;
    return d;
  }
  World w{def()};
  TestClient* host = nullptr;
  TestClient* guest = nullptr;
  int avatar = 0, actor = 0;
};

TEST_F(RejoinTest, ALostPlayerComesBackWithinTheGraceTimeWithTheSameActorAvatarAndSide) {
  loseGuest();
  // Meanwhile the others keep the player and its avatar, and the room counts the held place.
  EXPECT_FALSE(host->rec.saw("player-left " + std::to_string(actor)));
  EXPECT_NE((*host)->object(avatar), nullptr);
  EXPECT_EQ((*host)->currentRoom()->playerCount, 2);
  EXPECT_TRUE((*guest)->canRejoin());

  reconnectGuest();
  ASSERT_TRUE((*guest)->rejoinRoom());
  ASSERT_TRUE(w.runUntil([&] { return (*guest)->inRoom(); }));
  EXPECT_EQ((*guest)->localActor(), actor);
  const NetObject* own = (*guest)->object(avatar);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->owner, actor);
  EXPECT_TRUE((*guest)->isMine(avatar));
  const PlayerView* me = (*guest)->localPlayer();
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(std::get<std::string>(me->properties.at("Role")), "Robber");
  // It acts as before: its stream reaches the host, and a new object takes a fresh id.
  (*guest)->sendStream(avatar, {Vec3{5, 5, 0}});
  ASSERT_TRUE(w.runUntil([&] { return !host->rec.streams.empty() && host->rec.streams.back().viewId == avatar; }));
  const int second = (*guest)->createObject("KupangCoin", Vec3{}, Vec3{});
  EXPECT_NE(second, avatar);
  w.run(0.5);
  EXPECT_EQ(w.hub.service().roomCount(), 1u);
}

TEST_F(RejoinTest, AfterTheGraceTimeThePlayerIsGoneAndItsTicketNoLongerOpensTheRoom) {
  loseGuest();
  w.run(31);
  EXPECT_TRUE(host->rec.saw("player-left " + std::to_string(actor)));
  EXPECT_EQ((*host)->object(avatar), nullptr);
  EXPECT_FALSE((*guest)->canRejoin());  // its own window closed too
  EXPECT_FALSE((*guest)->rejoinRoom());
}

TEST_F(RejoinTest, AMasterWhoseConnectionIsLostHandsOverAtOnceAndComesBackAsAPlayer) {
  std::swap(host, guest);  // the host is the one who goes: the room needs a master meanwhile
  avatar = (*guest)->createObject("CharPolice", Vec3{}, Vec3{});
  actor = (*guest)->localActor();
  ASSERT_TRUE(w.runUntil([&] { return (*host)->object(avatar) != nullptr; }));
  loseGuest();
  EXPECT_TRUE((*host)->isMasterClient());
  reconnectGuest();
  ASSERT_TRUE((*guest)->rejoinRoom());
  ASSERT_TRUE(w.runUntil([&] { return (*guest)->inRoom(); }));
  EXPECT_EQ((*guest)->localActor(), actor);
  EXPECT_FALSE((*guest)->isMasterClient());
  EXPECT_NE((*guest)->object(avatar), nullptr);
}

TEST_F(RejoinTest, AnotherPeerCannotTakeAHeldPlaceWithoutItsTicket) {
  loseGuest();
  // The actor number and the room are no secret; the ticket is. A hand-driven connection sends a made-up one.
  auto thief = w.hub.createEndpoint();
  thief->open();
  std::vector<TransportEvent> heard;
  auto pumpThief = [&] {
    TransportEvent e;
    while (thief->poll(e)) heard.push_back(std::move(e));
  };
  auto got = [&](auto kind) {
    for (const auto& e : heard) {
      if (e.kind != TransportEvent::Kind::Data) continue;
      auto d = wire::decode(e.data, wire::Dir::ToClient);
      if (d.ok() && std::holds_alternative<decltype(kind)>(d.message)) return true;
    }
    return false;
  };
  ASSERT_TRUE(w.runUntil([&] { return pumpThief(), !heard.empty(); }));
  thief->send(wire::Channel::Reliable, raw(wire::Hello{wire::kProtocolVersion, "app", "eu", "1.0", "THIEF"}));
  ASSERT_TRUE(w.runUntil([&] { return pumpThief(), got(wire::Welcome{}); }));
  thief->send(wire::Channel::Reliable, raw(wire::RejoinRoom{"HOLD1", actor, std::string(32, 'a')}));
  ASSERT_TRUE(w.runUntil([&] { return pumpThief(), got(wire::JoinFailed{}); }));
  EXPECT_FALSE(got(wire::JoinedRoom{}));

  reconnectGuest();
  ASSERT_TRUE((*guest)->rejoinRoom());
  ASSERT_TRUE(w.runUntil([&] { return (*guest)->inRoom(); }));
  EXPECT_EQ((*guest)->localActor(), actor);
}

}  // namespace
}  // namespace kop::net::test
