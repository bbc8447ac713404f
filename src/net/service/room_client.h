#pragma once
// RoomClient: the game's connection to a RoomService, over any ClientTransport.
//
//   auto hub = std::make_unique<LocalHub>();            // or: std::make_unique<EnetClientTransport>(def)
//   RoomClient client(hub->createEndpoint());
//   client.addListener(&myListener);
//   client.connect("app-1", "asia", "1.0");
//   every frame: client.service(now);
//
// Outside service() the client only sends; what comes in is decoded, kept in order and delivered from
// service(). Room, player and object state change when their message is delivered, so what the getters say
// always matches the callbacks seen so far.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "net/service/stream_state.h"
#include "net/service/transport.h"
#include "platform/network.h"

namespace spdlog {
class logger;
}

namespace kop::net {

struct RoomClientDef {
  double pingInterval = 1.0;               // seconds between pings; they also keep the connection alive
  double clientTimeout = 10.0;             // seconds without a word from the server before giving up (ClientTimeout)
  std::string bestRegionSummary;           // what bestRegionSummary() reports, e.g. "eu;35;asia;120"
  double keyframeInterval = 1.0;           // seconds between full states of an object that streams
  std::shared_ptr<spdlog::logger> logger;  // default: spdlog's default logger
};

class RoomClient final : public Network {
 public:
  explicit RoomClient(std::unique_ptr<ClientTransport> transport, RoomClientDef def = {});
  ~RoomClient() override;
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  void addListener(NetworkListener* listener) override;
  void removeListener(NetworkListener* listener) override;
  void applySettings(const NetworkSettings& settings) override { settings_ = settings; }
  const NetworkSettings& settings() const override { return settings_; }

  bool connect(const std::string& appId, const std::string& region, const std::string& appVersion) override;
  void disconnect() override;
  bool isConnected() const override;
  ClientState state() const override { return state_; }
  std::string bestRegionSummary() const override { return def_.bestRegionSummary; }
  const std::string& region() const override { return region_; }
  const std::string& appId() const override { return appId_; }

  void setNickname(const std::string& nickname) override;
  const std::string& nickname() const override { return nickname_; }

  bool joinLobby() override;
  bool inLobby() const override { return state_ == ClientState::InLobby; }
  std::vector<RoomListEntry> roomList() const override;

  bool createRoom(const std::string& name, const RoomOptions& options) override;
  bool joinRoom(const std::string& name) override;
  bool joinRandomRoom() override;
  bool leaveRoom() override;
  bool inRoom() const override { return state_ == ClientState::InRoom; }
  const RoomView* currentRoom() const override { return inRoom() ? &room_ : nullptr; }
  bool setRoomOpen(bool open) override;
  bool setRoomVisible(bool visible) override;
  bool setRoomProperties(const Properties& changed) override;

  std::vector<PlayerView> players() const override;
  const PlayerView* player(int actorNumber) const override;
  const PlayerView* localPlayer() const override { return player(localActor_); }
  int localActor() const override { return inRoom() ? localActor_ : 0; }
  int masterActor() const override { return inRoom() ? masterActor_ : 0; }
  bool isMasterClient() const override { return inRoom() && masterActor_ == localActor_; }
  bool setLocalPlayerProperties(const Properties& changed) override;
  bool setMasterClient(int actorNumber) override;

  int createObject(const std::string& resource, Vec3 position, Vec3 rotation, const ValueList& data = {}) override;
  bool destroyObject(int viewId) override;
  bool destroyPlayerObjects(int actorNumber) override;
  bool destroyAllObjects() override;
  bool isMine(int viewId) const override;
  int ownerOf(int viewId) const override;
  const NetObject* object(int viewId) const override;

  bool rpc(int viewId, const std::string& method, RpcTarget target, const ValueList& args = {}) override;
  bool rpcToPlayer(int viewId, const std::string& method, int actorNumber, const ValueList& args = {}) override;
  bool sendStream(int viewId, const ValueList& values) override;

  bool loadScene(const std::string& scene) override;
  bool requestVoiceToken() override;
  bool canRejoin() const override;
  bool rejoinRoom() override;

  void pauseIncoming() override { paused_ = true; }
  void resumeIncoming() override { paused_ = false; }
  bool isIncomingPaused() const override { return paused_; }

  int pingMs() const override { return pingMs_; }
  double serverTime() const override;

  void service(double now) override;

  // Messages received but not yet delivered (while paused, or until the next service()).
  size_t queuedIncoming() const { return incoming_.size(); }

 private:
  template <class T>
  bool send(const T& message);
  void handleTransport(const TransportEvent& event);
  void dispatch(wire::Message& message);
  void handle(wire::Welcome& m);
  void handle(wire::LobbyJoined& m);
  void handle(wire::RoomList& m);
  void handle(wire::JoinFailed& m);
  void handle(wire::JoinedRoom& m);
  void handle(wire::LeftRoom& m);
  void handle(wire::PlayerEntered& m);
  void handle(wire::PlayerLeft& m);
  void handle(wire::MasterChanged& m);
  void handle(wire::RoomPropsChanged& m);
  void handle(wire::RoomFlagsChanged& m);
  void handle(wire::PlayerPropsChanged& m);
  void handle(wire::NicknameChanged& m);
  void handle(wire::ObjectCreated& m);
  void handle(wire::ObjectDestroyed& m);
  void handle(wire::RpcIn& m);
  void handle(wire::StreamBatch& m);
  void handle(wire::SceneLoad& m);
  void handle(wire::VoiceTokenGrant& m);
  void handle(wire::Redirect& m);
  bool sendRequest();
  void handle(wire::RejoinTicket& m);
  template <class T>
  void handle(T&) {}  // kinds handled on arrival (Pong, Disconnect) or never sent to a client
  void dropConnection(DisconnectCause cause);
  bool beginJoin();
  void clearRoom();
  void removeObject(int viewId);
  void removeObjectsOf(int actor);  // 0: every object
  template <class F>
  void notify(F&& f);

  std::unique_ptr<ClientTransport> transport_;
  RoomClientDef def_;
  std::shared_ptr<spdlog::logger> log_;
  NetworkSettings settings_;
  std::vector<NetworkListener*> listeners_;

  ClientState state_ = ClientState::Disconnected;
  bool transportUp_ = false;
  std::string appId_, region_, appVersion_, nickname_;

  double now_ = 0;
  double connectStarted_ = 0;
  // The way back into the room after a lost connection (ticket from the server, good until `until`).
  struct Rejoin {
    std::string room, ticket;
    int actor = 0;
    double grace = 0, until = 0;
    bool pending = false;  // a RejoinRoom is on its way
  } rejoin_;
  double lastHeard_ = 0;
  DisconnectCause pendingCause_ = DisconnectCause::None;  // to report from the next service()
  bool wasInLobby_ = false;
  double lastPing_ = -1e9;
  int pingMs_ = 0;
  double serverTimeOffset_ = 0;  // server time - local clock
  bool paused_ = false;
  std::deque<wire::Message> incoming_;

  std::map<std::string, RoomListEntry> roomList_;
  RoomView room_;
  int localActor_ = 0;
  int masterActor_ = 0;
  std::map<int, PlayerView> players_;
  std::map<int, NetObject> objects_;
  std::map<int, double> lastStreamTime_;
  std::map<int, stream::StateEncoder> encoders_;  // objects this client streams
  std::map<int, stream::StateDecoder> decoders_;  // others' objects
  int nextObjectIndex_ = 1;

  // The join or creation in flight, sent again on the node a cluster's redirect names. The player sees
  // only the wait: no disconnect, no second "connected" while it moves.
  std::variant<std::monostate, wire::CreateRoom, wire::JoinRoom, wire::JoinRandom, wire::RejoinRoom> request_;
  int redirects_ = 0;         // followed for the request in flight; a few at most, so nodes cannot bounce it
  bool redirecting_ = false;  // connecting to the named node
  bool quietLobby_ = false;   // back in the new node's lobby after a redirected request failed
};

}  // namespace kop::net
