// A misbehaving peer is dropped with its reason; everyone else keeps playing.
#include <gtest/gtest.h>

#include "harness.h"

namespace kop::net::test {
namespace {

using namespace wire;

// A hand-driven connection that sends whatever a test writes, bypassing RoomClient's own checks.
struct RawPeer {
  std::unique_ptr<LocalEndpoint> ep;
  std::vector<TransportEvent> events;

  // Moves whatever is waiting at the endpoint into events and never removes it, so find() and
  // closed() look at the peer's whole history, not just the latest batch.
  void pump() {
    TransportEvent e;
    while (ep->poll(e)) events.push_back(std::move(e));
  }
  // Decodes the history from the start on each call and returns the first message of type T, or
  // null. The result points to one copy kept per type and thread, so the next successful find of
  // the same T overwrites it.
  template <class T>
  const T* find() const {
    for (const auto& e : events) {
      // Opening and closing are events too; only data events are decoded, and those that fail to
      // decode are passed over.
      if (e.kind != TransportEvent::Kind::Data) continue;
      Decoded d = decode(e.data, Dir::ToClient);
      if (d.ok() && std::holds_alternative<T>(d.message)) {
        static thread_local T copy;
        copy = std::get<T>(d.message);
        return &copy;
      }
    }
    return nullptr;
  }
  bool closed() const {
    return std::any_of(events.begin(), events.end(),
                       [](const auto& e) { return e.kind == TransportEvent::Kind::Closed; });
  }
  void send(Bytes b, Channel channel = Channel::Reliable) { ep->send(channel, std::move(b)); }
};

// How far raw() takes a new connection before handing it over, so each case can offend at the
// exact point where its rule applies.
enum class Stage { Connected, Welcomed, InRoom };

class Robustness : public ::testing::Test {
 protected:
  // a creates the room and is actor 1, b is actor 2, so a later raw peer is the third player. The
  // short run lets the bag reach b before a test looks for it.
  void SetUp() override {
    a = &w.host("ROOM1", {});
    b = &w.joiner("ROOM1");
    bagOfA = (*a)->createObject("MoneyBag", Vec3(), Vec3());
    w.run(0.05);
  }

  // Walks the handshake one answer at a time and stops at the wanted stage. The returned reference
  // survives later calls because the vector holds pointers. A failed wait inside doesn't end this
  // method, so callers check HasFatalFailure().
  RawPeer& raw(Stage stage) {
    peers.push_back(std::make_unique<RawPeer>());
    RawPeer& p = *peers.back();
    p.ep = w.hub.createEndpoint();
    p.ep->open();
    pumpUntil(p, [&] { return !p.events.empty(); });
    if (stage == Stage::Connected) return p;
    p.send(encode(Hello{kProtocolVersion, "app", "eu", "1.0", "RAW"}));
    pumpUntil(p, [&] { return p.find<Welcome>() != nullptr; });
    if (stage == Stage::Welcomed) return p;
    p.send(encode(JoinRoom{"ROOM1"}));
    pumpUntil(p, [&] { return p.find<JoinedRoom>() != nullptr; });
    // Gives the two other players time to hear of the newcomer.
    w.run(0.05);
    return p;
  }
  // Stepping the world doesn't read a raw peer's endpoint, so the condition pumps it before each
  // check.
  void pumpUntil(RawPeer& p, const std::function<bool()>& done) {
    ASSERT_TRUE(w.runUntil([&] {
      p.pump();
      return done();
    }));
  }
  // The two honest players still talk to each other.
  void expectRoomStillPlays(const std::string& what, size_t players = 2) {
    // Starting from an empty record makes the comparison below exact: b must hear this one call
    // and nothing that leaked from the offender.
    b->rec.rpcs.clear();
    (*a)->rpc(kViewsPerActor + 1, "StillHere", RpcTarget::AllViaServer, {int32_t(7)});
    w.run(0.05);
    ASSERT_EQ(b->rec.rpcMethods(), std::vector<std::string>{"StillHere"}) << what;
    EXPECT_EQ((*b)->players().size(), players) << what;
    EXPECT_EQ((*b)->masterActor(), 1) << what;
    // Actor 1 never sets a property here, so an entry could only come from the offender's write in
    // its name.
    EXPECT_TRUE((*b)->player(1)->properties.empty()) << what;
    EXPECT_NE((*b)->object(bagOfA), nullptr) << what;
  }

  // Members are destroyed in reverse order: the peers and their endpoints go first, the world with
  // its hub last.
  World w;
  TestClient* a = nullptr;
  TestClient* b = nullptr;
  int bagOfA = 0;
  std::vector<std::unique_ptr<RawPeer>> peers;
};

TEST_F(Robustness, OffendersAreDroppedWithTheirReason) {
  struct Case {
    const char* what;
    Stage stage;
    std::function<void(RawPeer&)> offend;
    // Only a part of the goodbye text; the check searches for it.
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"garbage", Stage::Welcomed,
       [](RawPeer& p) {
         p.send({0xde, 0xad, 0xbe, 0xef});
       },
       "malformed message"},
      {"oversized", Stage::Welcomed, [](RawPeer& p) { p.send(Bytes(9000, 0x90)); }, "9000 bytes over the limit"},
      {"a server message", Stage::Welcomed,
       [](RawPeer& p) {
         p.send(encode(Welcome{1, 0}));
       },
       "wrong direction"},
      {"anything before hello", Stage::Connected, [](RawPeer& p) { p.send(encode(JoinLobby{})); },
       "JoinLobby before hello"},
      {"a second hello", Stage::Welcomed,
       [](RawPeer& p) {
         p.send(encode(Hello{kProtocolVersion, "app", "eu", "1.0", ""}));
       },
       "second hello"},
      {"a remote call before joining", Stage::Welcomed,
       [](RawPeer& p) {
         p.send(encode(Rpc{1, "CaughtRobber", RpcTarget::All, 0, {}}));
       },
       "remote call outside a room"},
      {"flooding", Stage::Welcomed,
       [](RawPeer& p) {
         // All 450 are sent with no world step between them, so they count as one burst and not as
         // steady traffic.
         for (int i = 0; i < 450; ++i) p.send(encode(Ping{0}));
       },
       "flooding"},
      {"a property write for another player", Stage::InRoom,
       [](RawPeer& p) {
         // Actor 1 is a. Nothing else about the write is unusual, so the refusal rests on whose
         // properties they are.
         p.send(encode(SetPlayerProps{1, {{"Role", std::string("Police")}}}));
       },
       "property write for another player"},
      {"a stream for another's object", Stage::InRoom,
       [](RawPeer& p) {
         p.send(encode(Stream{1001, {0x81, 0x00}}), Channel::Unreliable);
       },
       "does not own"},
      {"an object id from another's range", Stage::InRoom,
       [](RawPeer& p) {
         p.send(encode(CreateObject{1005, "CharRobber", Vec3(), Vec3(), {}}));
       },
       "outside the sender's range"},
      {"oversized properties", Stage::InRoom,
       [](RawPeer& p) {
         Properties big;
         // Seven values of 1000 characters make about 7000 bytes. The expected reason shows that
         // the property limit stops them, not the message limit that the 9000-byte case hits.
         for (int i = 0; i < 7; ++i) big["k" + std::to_string(i)] = std::string(1000, 'x');
         p.send(encode(SetRoomProps{big}));
       },
       "over the size limit"},
  };
  // The cases share one world, so each offender meets the room as the one before left it, and
  // lasting damage would show in the next check.
  for (const auto& k : cases) {
    RawPeer& p = raw(k.stage);
    if (HasFatalFailure()) return;
    k.offend(p);
    pumpUntil(p, [&] { return p.closed(); });
    if (HasFatalFailure()) return;
    // The goodbye has to arrive before the connection closes, or the player would never learn the
    // reason.
    const auto* bye = p.find<wire::Disconnect>();
    ASSERT_NE(bye, nullptr) << k.what;
    EXPECT_EQ(bye->cause, DisconnectCause::DisconnectByServerLogic) << k.what;
    EXPECT_NE(bye->text.find(k.reason), std::string::npos) << k.what << ": " << bye->text;
    expectRoomStillPlays(k.what);
  }
  // Only a and b are still counted: each dropped connection gave its place back.
  EXPECT_EQ(w.hub.service().usersOf("app"), 2);
}

TEST_F(Robustness, CrossedRequestsAreIgnoredNotPunished) {
  RawPeer& p = raw(Stage::InRoom);
  if (HasFatalFailure()) return;
  p.send(encode(SetMaster{3}));                              // not the master
  p.send(encode(DestroyObject{bagOfA}));                     // not the owner, not the master
  p.send(encode(DestroyObject{1999}));                       // already gone
  p.send(encode(DestroyAllObjects{}));                       // not the master
  p.send(encode(LoadScene{"Harbour"}));                      // not the master
  p.send(encode(Rpc{1999, "Late", RpcTarget::All, 0, {}}));  // its object is gone
  w.run(0.1);
  // Without this pump closed() would look at old events and the next check would pass whatever the
  // server did.
  p.pump();
  EXPECT_FALSE(p.closed());
  // The raw peer is still in the room: a, b and itself.
  EXPECT_EQ((*b)->players().size(), 3u);
  EXPECT_TRUE(b->rec.scenes.empty());
  EXPECT_TRUE(b->rec.rpcs.empty());
  // Also proves that both the single destroy and the destroy-all were ignored, as it looks for a's
  // bag on b's side.
  expectRoomStillPlays("after ignored requests", 3);
}

}  // namespace
}  // namespace kop::net::test
