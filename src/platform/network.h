#pragma once
// The game's view of the room-based networking service: connecting, lobby and room list, rooms, players,
// properties, networked objects, remote calls and state streams. The game codes against `Network` and
// `NetworkListener` only; `kop::net::RoomClient` (net/service/room_client.h) is the implementation.
//
// Threading and order: every callback is delivered from `service(now)` on the caller's thread, in the order the
// server sent it. Exceptions, all synchronous and before the call returns, because the caller's next line may
// rely on them: the local run of an All / AllBuffered remote call, and onObjectCreated / onObjectDestroyed for
// objects this client creates or destroys itself.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "core/vec.h"

namespace kop::net {

// A value carried by properties, remote-call arguments, instantiation data and state streams.
using Value = std::variant<bool, int32_t, float, std::string, Vec3>;
using ValueList = std::vector<Value>;
// String-keyed property map. Ordered, so every client iterates it the same way.
using Properties = std::map<std::string, Value>;

// Addressing of a remote call.
enum class RpcTarget : uint8_t {
  All,           // the sender runs it at once; the server relays it to the others
  AllBuffered,   // as All, and the server replays it to players who join later
  AllViaServer,  // the server echoes it to everyone, sender included: one order on every client
  MasterClient,  // the master client only (which may be the sender)
  Player,        // one player by actor number (see Network::rpcToPlayer)
};

// Why a connection ended. `disconnectCauseName` gives the name shown to the player.
enum class DisconnectCause : uint8_t {
  None,
  DisconnectByClientLogic,  // this client called disconnect()
  ServerTimeout,            // the server stopped hearing from this client
  ClientTimeout,            // this client stopped hearing from the server
  MaxCcuReached,            // the application id has reached its concurrent-user limit
  DisconnectByServerLogic,  // the server dropped this client (bad or out-of-place message, flooding)
  InvalidAppId,             // the server does not serve this application id
  InvalidRegion,            // the server does not serve this region
  ProtocolMismatch,         // client and server speak different protocol versions
  ConnectFailed,            // the server could not be reached
  ServerShutdown,           // the server is stopping
};
const char* disconnectCauseName(DisconnectCause cause);

// Codes of failed create / join requests, given to the listener with the service's text.
enum class JoinError : int32_t {
  None = 0,
  RoomFull = 1,        // "Game full"
  RoomClosed = 2,      // "Game closed"
  RoomNotFound = 3,    // "Game does not exist"
  NoMatchFound = 4,    // "No match found"
  NameTaken = 5,       // "A game with the specified name already exists"
  InvalidOptions = 6,  // bad room name or size
  ServerFull = 7,      // the server holds its maximum number of rooms
  NotAllowed = 8,      // request made in the wrong state (already in a room, not connected...)
};
const char* joinErrorText(JoinError code);

enum class ClientState : uint8_t {
  Disconnected,
  Connecting,  // transport up, waiting for the server's welcome
  OnMaster,    // connected, in neither lobby nor room
  InLobby,     // receiving room-list updates
  Joining,     // create / join request sent
  InRoom,
  Leaving,  // leave request sent
};

// One entry of a room-list update. `removed` entries only carry the name.
struct RoomListEntry {
  std::string name;
  int playerCount = 0;
  int maxPlayers = 0;
  bool isOpen = true;
  bool removed = false;
  Properties properties;  // only the lobby-listed keys
};

struct RoomOptions {
  int maxPlayers = 10;                 // 2 .. the server's per-room cap
  bool isVisible = true;               // listed in the lobby and found by joinRandomRoom
  bool isOpen = true;                  // others may join
  Properties properties;               // initial room properties
  std::vector<std::string> lobbyKeys;  // which of them appear in room-list entries, in this order
};

struct RoomView {
  std::string name;  // the room code
  int playerCount = 0;
  int maxPlayers = 0;
  bool isVisible = true;
  bool isOpen = true;
  Properties properties;
  std::vector<std::string> lobbyKeys;
};

struct PlayerView {
  int actorNumber = 0;  // 1, 2, 3... in join order within the room; never reused in a room
  std::string nickname;
  bool isMaster = false;
  bool isLocal = false;
  Properties properties;
};

// A networked object. View ids are ownerActor * 1000 + n (n = 1..999); ids below 1000 name scene objects that
// every client has without creating them (remote calls may address them too).
struct NetObject {
  int viewId = 0;
  int owner = 0;
  std::string resource;
  Vec3 position;
  Vec3 rotation;  // Euler angles in degrees
  ValueList data;
};

struct RpcCall {
  int viewId = 0;
  std::string method;
  ValueList args;
  int senderActor = 0;
  double sentServerTime = 0;  // server time (s) when the server relayed it; estimated for local runs
  bool senderWasMaster = false;  // the sender was the room's master when the server relayed it
};

struct StreamPacket {
  int viewId = 0;
  int senderActor = 0;
  double serverTime = 0;  // server time (s) when the server relayed it
  ValueList values;
};

// Receives everything that comes in. All methods default to doing nothing.
// An access token to the current room's voice channel, from the room service (requestVoiceToken()).
struct VoiceGrant {
  std::string token;  // opaque: handed to the voice relay as it is
  std::string room;   // the room it was issued for
  int port = 0;       // the relay's UDP port, on the room server's host
  double lifetime = 0;
};

class NetworkListener {
 public:
  virtual ~NetworkListener() = default;
  virtual void onConnectedToMaster() {}  // after connect, and again after leaving a room
  virtual void onJoinedLobby() {}
  virtual void onRoomListUpdate(const std::vector<RoomListEntry>& /*changed*/) {}  // full list on joining
  virtual void onCreatedRoom() {}  // before onJoinedRoom, on the creating client
  virtual void onCreateRoomFailed(JoinError /*code*/, const std::string& /*text*/) {}
  virtual void onJoinedRoom() {}
  virtual void onJoinRoomFailed(JoinError /*code*/, const std::string& /*text*/) {}
  virtual void onJoinRandomFailed(JoinError /*code*/, const std::string& /*text*/) {}
  virtual void onLeftRoom() {}
  virtual void onPlayerEntered(const PlayerView& /*player*/) {}
  virtual void onPlayerLeft(const PlayerView& /*player*/) {}
  virtual void onMasterClientSwitched(const PlayerView& /*newMaster*/) {}
  virtual void onDisconnected(DisconnectCause /*cause*/) {}
  virtual void onPlayerPropertiesUpdate(const PlayerView& /*player*/, const Properties& /*changed*/) {}
  virtual void onPlayerNicknameChanged(const PlayerView& /*player*/) {}
  virtual void onRoomPropertiesUpdate(const Properties& /*changed*/) {}
  virtual void onRoomOpenVisibleChanged(bool /*isOpen*/, bool /*isVisible*/) {}
  virtual void onSceneLoadRequested(const std::string& /*scene*/) {}
  virtual void onObjectCreated(const NetObject& /*object*/) {}
  virtual void onObjectDestroyed(int /*viewId*/) {}
  virtual void onRpc(const RpcCall& /*call*/) {}
  virtual void onStream(const StreamPacket& /*packet*/) {}
  virtual void onVoiceGrant(const VoiceGrant& /*grant*/) {}
};

// Connection settings the game applies before connecting.
struct NetworkSettings {
  int sendRate = 33;                     // outgoing flushes per second (the game's frame pumps service())
  int serializationRate = 20;            // state-stream packets per object per second the game should send
  int keepAliveInBackgroundMs = 120000;  // how long a backgrounded client stays connected
  bool automaticallySyncScene = true;    // follow the master's scene loads
};

class Network {
 public:
  virtual ~Network() = default;

  // Listeners are called in the order they were added; removing one during a callback is safe.
  virtual void addListener(NetworkListener* listener) = 0;
  virtual void removeListener(NetworkListener* listener) = 0;
  virtual void applySettings(const NetworkSettings& settings) = 0;
  virtual const NetworkSettings& settings() const = 0;

  // Connection. connect() returns false when a connection is already up or starting, or when an argument is
  // outside what the protocol carries (empty or over-long application id or region).
  virtual bool connect(const std::string& appId, const std::string& region, const std::string& appVersion) = 0;
  virtual void disconnect() = 0;         // sends what is queued first
  virtual bool isConnected() const = 0;  // welcomed by the server (any state past Connecting)
  virtual ClientState state() const = 0;
  virtual std::string bestRegionSummary() const = 0;  // "code;ping;..." or empty when unknown
  virtual const std::string& region() const = 0;
  virtual const std::string& appId() const = 0;

  virtual void setNickname(const std::string& nickname) = 0;
  virtual const std::string& nickname() const = 0;

  // Lobby.
  virtual bool joinLobby() = 0;
  virtual bool inLobby() const = 0;
  virtual std::vector<RoomListEntry> roomList() const = 0;  // cached, by room name

  // Rooms. Each returns false when the request cannot be sent in the current state.
  virtual bool createRoom(const std::string& name, const RoomOptions& options) = 0;
  virtual bool joinRoom(const std::string& name) = 0;
  virtual bool joinRandomRoom() = 0;
  virtual bool leaveRoom() = 0;
  virtual bool inRoom() const = 0;
  virtual const RoomView* currentRoom() const = 0;  // nullptr outside a room
  virtual bool setRoomOpen(bool open) = 0;
  virtual bool setRoomVisible(bool visible) = 0;
  virtual bool setRoomProperties(const Properties& changed) = 0;

  // Players of the current room, by actor number.
  virtual std::vector<PlayerView> players() const = 0;
  virtual const PlayerView* player(int actorNumber) const = 0;
  virtual const PlayerView* localPlayer() const = 0;
  virtual int localActor() const = 0;  // 0 outside a room
  virtual int masterActor() const = 0;
  virtual bool isMasterClient() const = 0;
  virtual bool setLocalPlayerProperties(const Properties& changed) = 0;
  virtual bool setMasterClient(int actorNumber) = 0;  // only the current master may

  // Networked objects. createObject returns the new view id (0 on failure).
  virtual int createObject(const std::string& resource, Vec3 position, Vec3 rotation, const ValueList& data = {}) = 0;
  virtual bool destroyObject(int viewId) = 0;              // owner or master
  virtual bool destroyPlayerObjects(int actorNumber) = 0;  // own objects, or anyone's by the master
  virtual bool destroyAllObjects() = 0;                    // master only
  virtual bool isMine(int viewId) const = 0;
  virtual int ownerOf(int viewId) const = 0;  // 0 when unknown
  virtual const NetObject* object(int viewId) const = 0;

  // Remote calls and state streams.
  virtual bool rpc(int viewId, const std::string& method, RpcTarget target, const ValueList& args = {}) = 0;
  virtual bool rpcToPlayer(int viewId, const std::string& method, int actorNumber, const ValueList& args = {}) = 0;
  virtual bool sendStream(int viewId, const ValueList& values) = 0;  // owner only; newest wins

  // Voice: asks the room service for a token to this room's voice channel; onVoiceGrant answers, or
  // nothing when the server has no voice relay. False outside a room or without a service that grants them.
  virtual bool requestVoiceToken() { return false; }

  // After a lost connection in a room: whether the room may still hold this player's place, and the way back
  // into it (same actor, objects and properties) once connected again. A failed rejoin reports
  // onConnectedToMaster again; leaving a room on purpose gives the place up.
  virtual bool canRejoin() const { return false; }
  virtual bool rejoinRoom() { return false; }

  // Scenes: the master asks every client of the room (itself included) to load a scene.
  virtual bool loadScene(const std::string& scene) = 0;

  // While paused, incoming messages stay queued; resuming delivers them in order on the next service().
  virtual void pauseIncoming() = 0;
  virtual void resumeIncoming() = 0;
  virtual bool isIncomingPaused() const = 0;

  virtual int pingMs() const = 0;
  virtual double serverTime() const = 0;  // estimated, seconds

  // Pumps the connection: sends, receives and delivers callbacks. `now` is the caller's clock in seconds.
  virtual void service(double now) = 0;
};

}  // namespace kop::net
