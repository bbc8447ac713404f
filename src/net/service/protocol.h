#pragma once
// The wire protocol between RoomClient and RoomService, in one table.
//
// Every message kind is a struct below with its fields and their allowed ranges (`fields()`); the variant
// `Message` lists them, and a kind's position in it is its number on the wire. Encoding and checked decoding
// (protocol.cpp) are derived from this table alone: a message is a msgpack array [kind, field...], and decoding
// rejects, with a reason, anything that does not match the table exactly (wrong kind, direction, field count or
// type, a number out of range, a string or list too long, a non-finite float, trailing bytes).
//
// Ranges: for numbers the allowed values; for strings the length in bytes; for lists and maps the entry count.
// Changing any message or range means bumping kProtocolVersion.
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "platform/network.h"

namespace kop::net::wire {

// 7: packed stream batch records; a redirect's host may be empty (another port of the same server).
constexpr int32_t kProtocolVersion = 7;

using Bytes = std::vector<uint8_t>;

enum class Channel : uint8_t { Reliable = 0, Unreliable = 1 };  // unreliable = sequenced, newest wins
enum class Dir : uint8_t { ToServer, ToClient };

// Shared limits of the table.
constexpr int64_t kMaxActor = 2'000'000;  // keeps every view id inside int32
constexpr int64_t kViewsPerActor = 1000;  // view id = actor * 1000 + n, n in 1..999
constexpr int64_t kMaxViewId = kMaxActor * kViewsPerActor + (kViewsPerActor - 1);
constexpr int64_t kMaxNameLength = 32;          // room names, nicknames
constexpr int64_t kMaxKeyLength = 64;           // property keys, method and resource names
constexpr int64_t kMaxValueStringBytes = 1024;  // a string inside a Value
constexpr int64_t kMaxValues = 32;              // arguments, stream values, instantiation data
constexpr int64_t kMaxProperties = 64;          // entries of one property map
constexpr int64_t kMaxPlayersCap = 64;          // hard ceiling; the server setting may be lower
constexpr int64_t kMaxRoomListEntries = 4096;
constexpr size_t kMaxClientMessageBytes = 1 << 20;  // what a client accepts from the server
constexpr int64_t kMaxStateBytes = 1024;            // one object's compact state (net/service/stream_state.h)
constexpr int64_t kMaxBatchStates = 1024;           // states in one batch
constexpr int64_t kMaxStateOffsetMs = 60000;        // a state's arrival after its batch's serverTime
constexpr int64_t kMaxVoiceTokenBytes = 512;        // a voice access token (net/service/voice_token.h)

// A field of a message: its name, where it lives, and its range.
template <class T, class M>
struct Field {
  const char* name;
  M T::*member;
  int64_t min;
  int64_t max;
};
template <class T, class M>
constexpr Field<T, M> field(const char* name, M T::*member, int64_t min = 0, int64_t max = 0) {
  return {name, member, min, max};
}

enum class RequestKind : uint8_t { Create, Join, JoinRandom };

// ---- nested records --------------------------------------------------------------------------------------

struct RoomEntry {
  std::string name;
  int32_t playerCount = 0;
  int32_t maxPlayers = 0;
  bool open = true;
  bool removed = false;
  Properties props;
  static constexpr auto fields() {
    return std::tuple{field("name", &RoomEntry::name, 1, kMaxNameLength),
                      field("playerCount", &RoomEntry::playerCount, 0, kMaxPlayersCap),
                      field("maxPlayers", &RoomEntry::maxPlayers, 0, kMaxPlayersCap),
                      field("open", &RoomEntry::open),
                      field("removed", &RoomEntry::removed),
                      field("props", &RoomEntry::props, 0, kMaxProperties)};
  }
};

struct PlayerEntry {
  int32_t actor = 0;
  std::string nickname;
  Properties props;
  static constexpr auto fields() {
    return std::tuple{field("actor", &PlayerEntry::actor, 1, kMaxActor),
                      field("nickname", &PlayerEntry::nickname, 0, kMaxNameLength),
                      field("props", &PlayerEntry::props, 0, kMaxProperties)};
  }
};

// ---- the messages ----------------------------------------------------------------------------------------

#define KOP_MSG(Name, dir, channel)           \
  static constexpr const char* kName = #Name; \
  static constexpr Dir kDir = Dir::dir;       \
  static constexpr Channel kChannel = Channel::channel;

struct Hello {
  KOP_MSG(Hello, ToServer, Reliable)
  int32_t protocolVersion = kProtocolVersion;
  std::string appId, region, appVersion, nickname;
  static constexpr auto fields() {
    return std::tuple{field("protocolVersion", &Hello::protocolVersion, 0, 65535), field("appId", &Hello::appId, 1, 64),
                      field("region", &Hello::region, 1, 16), field("appVersion", &Hello::appVersion, 0, 32),
                      field("nickname", &Hello::nickname, 0, kMaxNameLength)};
  }
};
struct Welcome {
  KOP_MSG(Welcome, ToClient, Reliable)
  int32_t protocolVersion = kProtocolVersion;
  double serverTime = 0;
  static constexpr auto fields() {
    return std::tuple{field("protocolVersion", &Welcome::protocolVersion, 0, 65535),
                      field("serverTime", &Welcome::serverTime)};
  }
};
struct Disconnect {
  KOP_MSG(Disconnect, ToClient, Reliable)
  DisconnectCause cause = DisconnectCause::None;
  std::string text;
  static constexpr auto fields() {
    return std::tuple{field("cause", &Disconnect::cause, 0, int64_t(DisconnectCause::ServerShutdown)),
                      field("text", &Disconnect::text, 0, 256)};
  }
};
struct SetNickname {
  KOP_MSG(SetNickname, ToServer, Reliable)
  std::string nickname;
  static constexpr auto fields() { return std::tuple{field("nickname", &SetNickname::nickname, 0, kMaxNameLength)}; }
};
struct JoinLobby {
  KOP_MSG(JoinLobby, ToServer, Reliable)
  static constexpr auto fields() { return std::tuple{}; }
};
struct LobbyJoined {
  KOP_MSG(LobbyJoined, ToClient, Reliable)
  static constexpr auto fields() { return std::tuple{}; }
};
struct RoomList {
  KOP_MSG(RoomList, ToClient, Reliable)
  bool full = false;  // true: replaces the client's list; false: a delta
  std::vector<RoomEntry> rooms;
  static constexpr auto fields() {
    return std::tuple{field("full", &RoomList::full), field("rooms", &RoomList::rooms, 0, kMaxRoomListEntries)};
  }
};
struct CreateRoom {
  KOP_MSG(CreateRoom, ToServer, Reliable)
  std::string name;
  int32_t maxPlayers = 10;
  bool visible = true, open = true;
  Properties props;
  std::vector<std::string> lobbyKeys;
  bool placed = false;  // a cluster node already chose this server for the room: create it here
  static constexpr auto fields() {
    return std::tuple{field("name", &CreateRoom::name, 1, kMaxNameLength),
                      field("maxPlayers", &CreateRoom::maxPlayers, 2, kMaxPlayersCap),
                      field("visible", &CreateRoom::visible),
                      field("open", &CreateRoom::open),
                      field("props", &CreateRoom::props, 0, kMaxProperties),
                      field("lobbyKeys", &CreateRoom::lobbyKeys, 0, 16),
                      field("placed", &CreateRoom::placed)};
  }
};
struct JoinRoom {
  KOP_MSG(JoinRoom, ToServer, Reliable)
  std::string name;
  static constexpr auto fields() { return std::tuple{field("name", &JoinRoom::name, 1, kMaxNameLength)}; }
};
struct JoinRandom {
  KOP_MSG(JoinRandom, ToServer, Reliable)
  static constexpr auto fields() { return std::tuple{}; }
};
struct LeaveRoom {
  KOP_MSG(LeaveRoom, ToServer, Reliable)
  static constexpr auto fields() { return std::tuple{}; }
};
struct JoinFailed {
  KOP_MSG(JoinFailed, ToClient, Reliable)
  RequestKind request = RequestKind::Join;
  JoinError code = JoinError::None;
  std::string text;
  static constexpr auto fields() {
    return std::tuple{field("request", &JoinFailed::request, 0, int64_t(RequestKind::JoinRandom)),
                      field("code", &JoinFailed::code, 1, int64_t(JoinError::NotAllowed)),
                      field("text", &JoinFailed::text, 0, 128)};
  }
};
struct JoinedRoom {
  KOP_MSG(JoinedRoom, ToClient, Reliable)
  std::string name;
  int32_t maxPlayers = 0;
  bool visible = true, open = true, created = false;
  Properties props;
  std::vector<std::string> lobbyKeys;
  int32_t localActor = 0, masterActor = 0;
  std::vector<PlayerEntry> players;
  std::string scene;
  static constexpr auto fields() {
    return std::tuple{field("name", &JoinedRoom::name, 1, kMaxNameLength),
                      field("maxPlayers", &JoinedRoom::maxPlayers, 2, kMaxPlayersCap),
                      field("visible", &JoinedRoom::visible),
                      field("open", &JoinedRoom::open),
                      field("created", &JoinedRoom::created),
                      field("props", &JoinedRoom::props, 0, kMaxProperties),
                      field("lobbyKeys", &JoinedRoom::lobbyKeys, 0, 16),
                      field("localActor", &JoinedRoom::localActor, 1, kMaxActor),
                      field("masterActor", &JoinedRoom::masterActor, 1, kMaxActor),
                      field("players", &JoinedRoom::players, 1, kMaxPlayersCap),
                      field("scene", &JoinedRoom::scene, 0, kMaxKeyLength)};
  }
};
struct LeftRoom {
  KOP_MSG(LeftRoom, ToClient, Reliable)
  static constexpr auto fields() { return std::tuple{}; }
};
struct PlayerEntered {
  KOP_MSG(PlayerEntered, ToClient, Reliable)
  PlayerEntry player;
  static constexpr auto fields() { return std::tuple{field("player", &PlayerEntered::player)}; }
};
struct PlayerLeft {
  KOP_MSG(PlayerLeft, ToClient, Reliable)
  int32_t actor = 0;
  static constexpr auto fields() { return std::tuple{field("actor", &PlayerLeft::actor, 1, kMaxActor)}; }
};
struct SetMaster {
  KOP_MSG(SetMaster, ToServer, Reliable)
  int32_t actor = 0;
  static constexpr auto fields() { return std::tuple{field("actor", &SetMaster::actor, 1, kMaxActor)}; }
};
struct MasterChanged {
  KOP_MSG(MasterChanged, ToClient, Reliable)
  int32_t actor = 0;
  static constexpr auto fields() { return std::tuple{field("actor", &MasterChanged::actor, 1, kMaxActor)}; }
};
struct SetRoomProps {
  KOP_MSG(SetRoomProps, ToServer, Reliable)
  Properties props;
  static constexpr auto fields() { return std::tuple{field("props", &SetRoomProps::props, 1, kMaxProperties)}; }
};
struct RoomPropsChanged {
  KOP_MSG(RoomPropsChanged, ToClient, Reliable)
  Properties props;
  static constexpr auto fields() { return std::tuple{field("props", &RoomPropsChanged::props, 1, kMaxProperties)}; }
};
struct SetRoomFlags {
  KOP_MSG(SetRoomFlags, ToServer, Reliable)
  bool setOpen = false, open = true, setVisible = false, visible = true;
  static constexpr auto fields() {
    return std::tuple{field("setOpen", &SetRoomFlags::setOpen), field("open", &SetRoomFlags::open),
                      field("setVisible", &SetRoomFlags::setVisible), field("visible", &SetRoomFlags::visible)};
  }
};
struct RoomFlagsChanged {
  KOP_MSG(RoomFlagsChanged, ToClient, Reliable)
  bool open = true, visible = true;
  static constexpr auto fields() {
    return std::tuple{field("open", &RoomFlagsChanged::open), field("visible", &RoomFlagsChanged::visible)};
  }
};
struct SetPlayerProps {
  KOP_MSG(SetPlayerProps, ToServer, Reliable)
  int32_t actor = 0;  // must be the sender's own actor number
  Properties props;
  static constexpr auto fields() {
    return std::tuple{field("actor", &SetPlayerProps::actor, 1, kMaxActor),
                      field("props", &SetPlayerProps::props, 1, kMaxProperties)};
  }
};
struct PlayerPropsChanged {
  KOP_MSG(PlayerPropsChanged, ToClient, Reliable)
  int32_t actor = 0;
  Properties props;
  static constexpr auto fields() {
    return std::tuple{field("actor", &PlayerPropsChanged::actor, 1, kMaxActor),
                      field("props", &PlayerPropsChanged::props, 1, kMaxProperties)};
  }
};
struct NicknameChanged {
  KOP_MSG(NicknameChanged, ToClient, Reliable)
  int32_t actor = 0;
  std::string nickname;
  static constexpr auto fields() {
    return std::tuple{field("actor", &NicknameChanged::actor, 1, kMaxActor),
                      field("nickname", &NicknameChanged::nickname, 0, kMaxNameLength)};
  }
};
struct CreateObject {
  KOP_MSG(CreateObject, ToServer, Reliable)
  int32_t viewId = 0;
  std::string resource;
  Vec3 position, rotation;
  ValueList data;
  static constexpr auto fields() {
    return std::tuple{field("viewId", &CreateObject::viewId, kViewsPerActor + 1, kMaxViewId),
                      field("resource", &CreateObject::resource, 1, kMaxKeyLength),
                      field("position", &CreateObject::position), field("rotation", &CreateObject::rotation),
                      field("data", &CreateObject::data, 0, kMaxValues)};
  }
};
struct ObjectCreated {
  KOP_MSG(ObjectCreated, ToClient, Reliable)
  int32_t viewId = 0, owner = 0;
  std::string resource;
  Vec3 position, rotation;
  ValueList data;
  static constexpr auto fields() {
    return std::tuple{field("viewId", &ObjectCreated::viewId, kViewsPerActor + 1, kMaxViewId),
                      field("owner", &ObjectCreated::owner, 1, kMaxActor),
                      field("resource", &ObjectCreated::resource, 1, kMaxKeyLength),
                      field("position", &ObjectCreated::position),
                      field("rotation", &ObjectCreated::rotation),
                      field("data", &ObjectCreated::data, 0, kMaxValues)};
  }
};
struct DestroyObject {
  KOP_MSG(DestroyObject, ToServer, Reliable)
  int32_t viewId = 0;
  static constexpr auto fields() {
    return std::tuple{field("viewId", &DestroyObject::viewId, kViewsPerActor + 1, kMaxViewId)};
  }
};
struct DestroyPlayerObjects {
  KOP_MSG(DestroyPlayerObjects, ToServer, Reliable)
  int32_t actor = 0;
  static constexpr auto fields() { return std::tuple{field("actor", &DestroyPlayerObjects::actor, 1, kMaxActor)}; }
};
struct DestroyAllObjects {
  KOP_MSG(DestroyAllObjects, ToServer, Reliable)
  static constexpr auto fields() { return std::tuple{}; }
};
struct ObjectDestroyed {
  KOP_MSG(ObjectDestroyed, ToClient, Reliable)
  int32_t viewId = 0;
  static constexpr auto fields() {
    return std::tuple{field("viewId", &ObjectDestroyed::viewId, kViewsPerActor + 1, kMaxViewId)};
  }
};
struct Rpc {
  KOP_MSG(Rpc, ToServer, Reliable)
  int32_t viewId = 0;
  std::string method;
  RpcTarget target = RpcTarget::All;
  int32_t targetActor = 0;  // only for RpcTarget::Player
  ValueList args;
  static constexpr auto fields() {
    return std::tuple{field("viewId", &Rpc::viewId, 1, kMaxViewId), field("method", &Rpc::method, 1, kMaxKeyLength),
                      field("target", &Rpc::target, 0, int64_t(RpcTarget::Player)),
                      field("targetActor", &Rpc::targetActor, 0, kMaxActor), field("args", &Rpc::args, 0, kMaxValues)};
  }
};
struct RpcIn {
  KOP_MSG(RpcIn, ToClient, Reliable)
  int32_t viewId = 0;
  std::string method;
  int32_t sender = 0;
  double serverTime = 0;
  ValueList args;
  // The sender was the room's master when the server relayed the call. A buffered call replayed to a late
  // joiner keeps this, so a check for "sent by the master" holds after the master has changed.
  bool senderWasMaster = false;
  static constexpr auto fields() {
    return std::tuple{field("viewId", &RpcIn::viewId, 1, kMaxViewId), field("method", &RpcIn::method, 1, kMaxKeyLength),
                      field("sender", &RpcIn::sender, 1, kMaxActor), field("serverTime", &RpcIn::serverTime),
                      field("args", &RpcIn::args, 0, kMaxValues),
                      field("senderWasMaster", &RpcIn::senderWasMaster)};
  }
};
// A state stream carries the compact form of the owner's values (net/service/stream_state.h); the server
// relays it as it is, and packs every state a receiver gets in one server tick into one StreamBatch.
struct Stream {
  KOP_MSG(Stream, ToServer, Unreliable)
  int32_t viewId = 0;
  Bytes state;
  static constexpr auto fields() {
    return std::tuple{field("viewId", &Stream::viewId, kViewsPerActor + 1, kMaxViewId),
                      field("state", &Stream::state, 1, kMaxStateBytes)};
  }
};
// One relayed state. Streams come only from an object's owner, whose actor number is viewId / 1000.
struct StreamState {
  int32_t viewId = 0;
  Bytes state;
  // When the server got it, in ms after its batch's serverTime: the states of one batch waited for the tick
  // different times, and interpolation paces a copy by when its owner's states came, not by when they left.
  int32_t offsetMs = 0;
  static constexpr auto fields() {
    return std::tuple{field("viewId", &StreamState::viewId, kViewsPerActor + 1, kMaxViewId),
                      field("state", &StreamState::state, 1, kMaxStateBytes),
                      field("offsetMs", &StreamState::offsetMs, 0, kMaxStateOffsetMs)};
  }
};
struct StreamBatch {
  KOP_MSG(StreamBatch, ToClient, Unreliable)
  double serverTime = 0;  // the start of the server's stream tick its states came in (see offsetMs)
  std::vector<StreamState> states;
  static constexpr auto fields() {
    return std::tuple{field("serverTime", &StreamBatch::serverTime),
                      field("states", &StreamBatch::states, 1, kMaxBatchStates)};
  }
};
struct LoadScene {
  KOP_MSG(LoadScene, ToServer, Reliable)
  std::string scene;
  static constexpr auto fields() { return std::tuple{field("scene", &LoadScene::scene, 1, kMaxKeyLength)}; }
};
struct SceneLoad {
  KOP_MSG(SceneLoad, ToClient, Reliable)
  std::string scene;
  static constexpr auto fields() { return std::tuple{field("scene", &SceneLoad::scene, 1, kMaxKeyLength)}; }
};
struct Ping {
  KOP_MSG(Ping, ToServer, Reliable)
  double clientTime = 0;
  static constexpr auto fields() { return std::tuple{field("clientTime", &Ping::clientTime)}; }
};
struct Pong {
  KOP_MSG(Pong, ToClient, Reliable)
  double clientTime = 0, serverTime = 0;
  static constexpr auto fields() {
    return std::tuple{field("clientTime", &Pong::clientTime), field("serverTime", &Pong::serverTime)};
  }
};
// Voice: a player in a room asks for an access token to the room's voice channel. Only a player in a room
// gets one (a request outside a room is ignored and logged); the relay listens on `port` of the same host.
struct VoiceTokenRequest {
  KOP_MSG(VoiceTokenRequest, ToServer, Reliable)
  static constexpr auto fields() { return std::tuple{}; }
};
struct VoiceTokenGrant {
  KOP_MSG(VoiceTokenGrant, ToClient, Reliable)
  std::string token;
  std::string room;  // the room the token is for, so a grant that crossed a room change can be told apart
  int32_t port = 0;
  double lifetime = 0;  // seconds the token stays valid
  static constexpr auto fields() {
    return std::tuple{field("token", &VoiceTokenGrant::token, 1, kMaxVoiceTokenBytes),
                      field("room", &VoiceTokenGrant::room, 1, kMaxNameLength),
                      field("port", &VoiceTokenGrant::port, 1, 65535), field("lifetime", &VoiceTokenGrant::lifetime)};
  }
};
// In a cluster: the request is for another node (the room lives there, or a new room goes there). The
// client connects to that node and sends the same request again. An empty host is the host the client
// reached this node at: another worker of the same server, on its own port.
struct Redirect {
  KOP_MSG(Redirect, ToClient, Reliable)
  RequestKind request = RequestKind::Join;
  std::string host;
  int32_t port = 0;
  std::string room;  // the room it holds (empty for a creation placed there)
  static constexpr auto fields() {
    return std::tuple{field("request", &Redirect::request, 0, int64_t(RequestKind::JoinRandom)),
                      field("host", &Redirect::host, 0, 255), field("port", &Redirect::port, 1, 65535),
                      field("room", &Redirect::room, 0, kMaxNameLength)};
    }
  };
// A player's way back into its room after a lost connection: sent after JoinedRoom, valid while the room holds
// the place (`grace` seconds from the loss). The ticket is a random secret of this player in this room.
struct RejoinTicket {
  KOP_MSG(RejoinTicket, ToClient, Reliable)
  std::string ticket;
  double grace = 0;
  static constexpr auto fields() {
    return std::tuple{field("ticket", &RejoinTicket::ticket, 32, 64), field("grace", &RejoinTicket::grace)};
  }
};
struct RejoinRoom {
  KOP_MSG(RejoinRoom, ToServer, Reliable)
  std::string name;
  int32_t actor = 0;
  std::string ticket;
  static constexpr auto fields() {
    return std::tuple{field("name", &RejoinRoom::name, 1, kMaxNameLength),
                      field("actor", &RejoinRoom::actor, 1, kMaxActor), field("ticket", &RejoinRoom::ticket, 32, 64)};
  }
};
#undef KOP_MSG

// The table: a kind's number on the wire is its index here. Append new kinds at the end.
using Message =
    std::variant<Hello, Welcome, Disconnect, SetNickname, JoinLobby, LobbyJoined, RoomList, CreateRoom, JoinRoom,
                 JoinRandom, LeaveRoom, JoinFailed, JoinedRoom, LeftRoom, PlayerEntered, PlayerLeft, SetMaster,
                 MasterChanged, SetRoomProps, RoomPropsChanged, SetRoomFlags, RoomFlagsChanged, SetPlayerProps,
                 PlayerPropsChanged, NicknameChanged, CreateObject, ObjectCreated, DestroyObject, DestroyPlayerObjects,
                 DestroyAllObjects, ObjectDestroyed, Rpc, RpcIn, Stream, StreamBatch, LoadScene, SceneLoad, Ping, Pong,
                 VoiceTokenRequest, VoiceTokenGrant, Redirect, RejoinTicket, RejoinRoom>;

constexpr size_t kKindCount = std::variant_size_v<Message>;

template <class T>
constexpr uint8_t kindOf() {
  uint8_t k = 0;
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((std::is_same_v<T, std::variant_alternative_t<I, Message>> ? (k = uint8_t(I), true) : false) || ...);
  }
  (std::make_index_sequence<kKindCount>{});
  return k;
}

const char* kindName(size_t kind);
Channel channelOf(const Message& message);

// Appends the encoding of `message` to `out`.
template <class T>
void encode(const T& message, Bytes& out);
void encode(const Message& message, Bytes& out);
template <class T>
Bytes encode(const T& message) {
  Bytes out;
  encode(message, out);
  return out;
}

struct Decoded {
  Message message;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};
// Decodes one message travelling in direction `dir`, checking it against the table. Never throws.
Decoded decode(std::span<const uint8_t> bytes, Dir dir);

// Checks a message against the table before it is sent (a peer would drop the sender for breaking it).
// Returns the reason it breaks the table, or an empty string.
template <class T>
std::string validate(const T& message) {
  Bytes bytes;
  encode(message, bytes);
  return decode(bytes, T::kDir).error;
}

// The server's relay path builds a StreamBatch from pieces, so a state is encoded once for all its receivers:
// appendStreamState appends one StreamState record (varints of the view id, offsetMs and the state's length,
// then the state); streamBatchHeader writes what goes before `recordBytes` of such records. Header followed by
// the records is byte for byte encode(StreamBatch{serverTime, states}).
void appendStreamState(int32_t viewId, std::span<const uint8_t> state, int32_t offsetMs, Bytes& out);
void streamBatchHeader(double serverTime, size_t recordBytes, Bytes& out);

// Encoded size of a property map, as the server counts it against its property-size limit.
size_t encodedSize(const Properties& props);

}  // namespace kop::net::wire
