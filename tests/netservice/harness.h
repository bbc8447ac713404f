/*
 * Gives tests a set of clients whose callbacks are recorded and whose time is under the test's
 * control. A World owns the hub and the clients; each TestClient pairs a RoomClient with the
 * Recorder registered as its listener. A test issues requests through the client, lets the World
 * step, then reads what the Recorder gathered. Nothing is cleared between steps, so a test that
 * wants only new entries must remember the earlier size.
 */
#pragma once
// Several RoomClients on one LocalHub, stepped together on a virtual clock.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/service/local_hub.h"
#include "net/service/room_client.h"

namespace kop::net::test {

// Keeps every callback it sees, in order, both as a readable line and as data.
struct Recorder : NetworkListener {
  // One line per callback, in order of arrival across all kinds. Stream packets are the exception:
  // they are kept only in streams, so they do not flood comparisons of the whole log.
  std::vector<std::string> log;
  std::vector<RpcCall> rpcs;
  std::vector<StreamPacket> streams;
  // Copies taken at the time of the callback, so they can still be read after the object is
  // destroyed.
  std::vector<NetObject> created;
  std::vector<int> destroyed;
  std::vector<std::vector<RoomListEntry>> roomLists;
  std::vector<DisconnectCause> disconnects;
  // Failed creations, joins and random joins share this list; the log line tells which of them it
  // was.
  std::vector<std::pair<JoinError, std::string>> failures;
  std::vector<int> masterSwitches;
  std::vector<std::string> scenes;

  void onConnectedToMaster() override { log.push_back("master"); }
  void onJoinedLobby() override { log.push_back("lobby"); }
  void onRoomListUpdate(const std::vector<RoomListEntry>& changed) override {
    roomLists.push_back(changed);
    log.push_back("roomlist");
  }
  void onCreatedRoom() override { log.push_back("created"); }
  void onCreateRoomFailed(JoinError c, const std::string& t) override { fail("create-failed", c, t); }
  void onJoinedRoom() override { log.push_back("joined"); }
  void onJoinRoomFailed(JoinError c, const std::string& t) override { fail("join-failed", c, t); }
  void onJoinRandomFailed(JoinError c, const std::string& t) override { fail("random-failed", c, t); }
  void onLeftRoom() override { log.push_back("left"); }
  void onPlayerEntered(const PlayerView& p) override { log.push_back("entered " + std::to_string(p.actorNumber)); }
  void onPlayerLeft(const PlayerView& p) override { log.push_back("player-left " + std::to_string(p.actorNumber)); }
  void onMasterClientSwitched(const PlayerView& p) override {
    masterSwitches.push_back(p.actorNumber);
    log.push_back("master-switched " + std::to_string(p.actorNumber));
  }
  void onDisconnected(DisconnectCause c) override {
    disconnects.push_back(c);
    log.push_back(std::string("disconnected ") + disconnectCauseName(c));
  }
  // Only the actor number is kept. A test that cares about the values has to ask the client for
  // them.
  void onPlayerPropertiesUpdate(const PlayerView& p, const Properties&) override {
    log.push_back("player-props " + std::to_string(p.actorNumber));
  }
  void onRoomPropertiesUpdate(const Properties&) override { log.push_back("room-props"); }
  void onRoomOpenVisibleChanged(bool open, bool visible) override {
    // An open but invisible room gives "flags open hidden".
    log.push_back(std::string("flags ") + (open ? "open" : "closed") + (visible ? " visible" : " hidden"));
  }
  void onSceneLoadRequested(const std::string& s) override {
    scenes.push_back(s);
    log.push_back("scene " + s);
  }
  void onObjectCreated(const NetObject& o) override {
    created.push_back(o);
    log.push_back("object " + std::to_string(o.viewId));
  }
  void onObjectDestroyed(int viewId) override {
    destroyed.push_back(viewId);
    log.push_back("destroyed " + std::to_string(viewId));
  }
  void onRpc(const RpcCall& c) override {
    rpcs.push_back(c);
    log.push_back("rpc " + c.method);
  }
  void onStream(const StreamPacket& p) override { streams.push_back(p); }

  // The error code and text go only into failures, so saw("join-failed") matches whatever the
  // reason was.
  void fail(const char* what, JoinError c, const std::string& t) {
    failures.emplace_back(c, t);
    log.push_back(what);
  }
  // Compares whole lines: "player-left 1" does not match "player-left 12", and "disconnected"
  // alone does not match a line that carries a cause.
  bool saw(const std::string& line) const;
  std::vector<std::string> rpcMethods() const;
};

struct TestClient {
  // Declared before net so that it is destroyed after it: the client holds a pointer to this
  // recorder as its listener.
  Recorder rec;
  // The hub's id for this client's link, as needed by setLinkCut(). It stays 0 for a client that
  // World::add() did not make.
  int link = 0;
  std::unique_ptr<RoomClient> net;
  // Lets a test write c->connect() for the client and c.rec for its record. net must be set first.
  RoomClient* operator->() { return net.get(); }
};

class World {
 public:
  explicit World(LocalHubDef def = {}) : hub(std::move(def)) {}

  // Adds a client without connecting it. The reference lasts as long as the World, even as more
  // are added.
  TestClient& add(RoomClientDef def = {});
  // One frame: every client pumps, then the hub moves its clock.
  void step(double dt = 0.01);
  void run(double seconds, double dt = 0.01);
  // Steps until `done` holds (true) or `limit` seconds pass (false).
  bool runUntil(const std::function<bool()>& done, double limit = 5.0, double dt = 0.01);

  // Conveniences that drive one client through a step and wait for it to finish.
  TestClient& connected(const std::string& appId = "app", const std::string& region = "eu",
                        const std::string& nickname = "");
  // On return, exactly one room list has been recorded.
  TestClient& inLobby(const std::string& appId = "app", const std::string& region = "eu");
  TestClient& host(const std::string& room, RoomOptions options = {}, const std::string& appId = "app");
  TestClient& joiner(const std::string& room, const std::string& appId = "app");

  // Virtual seconds, starting at 0 and passed to both clients and hub. Changing it outside step()
  // would make the next frame jump.
  double now = 0;
  LocalHub hub;  // declared before the clients: they hold endpoints into it
  std::vector<std::unique_ptr<TestClient>> clients;
};

// Encodes one message as a client would, without any client-side checks.
template <class T>
wire::Bytes raw(const T& message) {
  // Only returns the bytes; sending them is left to the caller.
  return wire::encode(message);
}

}  // namespace kop::net::test
