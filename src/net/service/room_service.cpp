// The room server's state machine: peers, the lobby, rooms, players, objects, buffered calls.
#include "net/service/room_service.h"

#include "net/service/cluster_directory.h"
#include "net/service/voice_token.h"

#include <sodium.h>

#include <spdlog/spdlog.h>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kop::net {
namespace {

using namespace wire;

struct Player {
  int actor = 0;
  PeerId peer = 0;
  std::string nickname;
  Properties props;
  int bufferedCalls = 0;  // kept in the room's buffer, against this player's share
  bool bufferFullLogged = false;
  std::string ticket;    // the secret that brings it back after a lost connection
  double awayUntil = 0;  // > 0: its connection was lost; the room holds its place until then (peer is 0)
};

struct Object {
  ObjectCreated created;  // everything a late joiner needs
  uint64_t seq = 0;       // creation order, for replay
};

struct BufferedCall {
  int viewId = 0;
  int sender = 0;
  std::string method;
  SharedBytes encoded;  // the RpcIn as first sent
};

struct Room {
  std::string realm, name;
  uint64_t seq = 0;
  int maxPlayers = 2;
  bool visible = true, open = true;
  bool listed = false;  // the lobby currently shows it
  Properties props;
  std::vector<std::string> lobbyKeys;
  std::map<int, Player> players;  // by actor number, so begin() is the longest present
  int nextActor = 1;
  int master = 0;
  std::string scene;
  std::map<int, Object> objects;
  std::vector<BufferedCall> buffered;
};

struct Peer {
  PeerId id = 0;
  bool welcomed = false;
  bool handedOff = false;  // redirected: counted on the node it went to, not here (again if it stays)
  std::string appId, region, nickname;
  double lastHeard = 0;
  double windowStart = 0;
  int windowCount = 0;
  bool inLobby = false;
  Room* room = nullptr;
  int actor = 0;
  // Stream states waiting for this tick's batch, already encoded as StreamState records.
  Bytes pendingStates;
  size_t pendingCount = 0;
  std::string realm() const { return appId + '\n' + region; }
};

template <class T>
SharedBytes pack(const T& message) {
  auto bytes = std::make_shared<Bytes>();
  bytes->reserve(64);
  encode(message, *bytes);
  return bytes;
}

// A receiver's batch closes before it would outgrow one unfragmented datagram.
constexpr size_t kBatchBytes = 1100;
// Silence is checked for every peer about this often (seconds); far below any sensible time-out.
constexpr double kSilenceSweep = 0.25;

// Thrown inside a handler when the peer must go; caught in messageIn, never escapes the service.
struct Violation {
  std::string reason;
};

}  // namespace

class RoomServiceImpl {
 public:
  RoomServiceImpl(ServiceSettings settings, ServerSink& sink, std::shared_ptr<spdlog::logger> logger)
      : settings_(std::move(settings)), sink_(sink), log_(std::move(logger)) {
    if (!log_) log_ = std::make_shared<spdlog::logger>("room-service");  // no sinks: silent
    settings_.maxPlayersPerRoom = std::clamp(settings_.maxPlayersPerRoom, 2, int(kMaxPlayersCap));
  }

  void peerConnected(PeerId id, double now) {
    assert(id != 0);
    if (id >= peers_.size()) peers_.resize(size_t(id) + 1);
    if (!peers_[id]) ++peerCount_;
    peers_[id] = std::make_unique<Peer>();
    Peer& p = *peers_[id];
    p.id = id;
    p.lastHeard = now;
    p.windowStart = now;
    log_->debug("peer {} connected", id);
  }

  void messageIn(PeerId id, std::span<const uint8_t> bytes, double now) {
    Peer* found = peerAt(id);
    if (!found) return;  // already dropped; late packets are ignored
    Peer& p = *found;
    p.lastHeard = now;
    ++counters_.messagesIn;
    counters_.bytesIn += bytes.size();
    now_ = now;
    if (bytes.size() > settings_.maxMessageBytes)
      return drop(p, DisconnectCause::DisconnectByServerLogic,
                  "message of " + std::to_string(bytes.size()) + " bytes over the limit");
    if (now - p.windowStart >= 1.0) {
      p.windowStart = now;
      p.windowCount = 0;
    }
    if (++p.windowCount > settings_.maxMessagesPerSecond)
      return drop(p, DisconnectCause::DisconnectByServerLogic, "flooding: message rate over the limit");
    Decoded d = decode(bytes, Dir::ToServer);
    if (!d.ok()) return drop(p, DisconnectCause::DisconnectByServerLogic, "malformed message: " + d.error);
    if (!p.welcomed && !std::holds_alternative<Hello>(d.message))
      return drop(p, DisconnectCause::DisconnectByServerLogic,
                  std::string(kindName(d.message.index())) + " before hello");
    // A request (not a ping that crossed the redirect) says it did not follow the redirect.
    if (p.handedOff && !std::holds_alternative<Ping>(d.message)) countUser(p, true);
    try {
      std::visit([&](const auto& m) { handle(p, m); }, d.message);
    } catch (const Violation& v) {
      drop(p, DisconnectCause::DisconnectByServerLogic, v.reason);
    }
  }

  void peerGone(PeerId id, DisconnectCause cause, double now) {
    Peer* p = peerAt(id);
    if (!p) return;
    now_ = now;
    ++counters_.disconnects[size_t(cause)];
    log_->info("peer {} ({}) gone: {}", id, p->appId, disconnectCauseName(cause));
    forget(*p, cause);
  }

  void tick(double now) {
    now_ = now;
    if (now - lastFlush_ >= settings_.streamBatchSeconds) flushStreams();
    checkSilence(now);
    refreshRemoteListings();
    if (awayPlayers_ > 0) expireAwayPlayers(now);
  }

  bool hasPendingStreams() const { return !pendingPeers_.empty(); }
  double nextFlushAt() const { return lastFlush_ + settings_.streamBatchSeconds; }

  void shutdown(double now) {
    now_ = now;
    flushStreams();
    for (PeerId id = 0; id < peers_.size(); ++id)
      if (Peer* p = peerAt(id)) drop(*p, DisconnectCause::ServerShutdown, "server shutting down");
  }

  const ServiceCounters& counters() const { return counters_; }

  const ServiceSettings& settings() const { return settings_; }
  void setNow(double now) { now_ = now; }
  size_t peerCount() const { return peerCount_; }
  size_t roomCount() const { return roomTotal_; }
  int usersOf(const std::string& appId) const {
    auto it = users_.find(appId);
    return it == users_.end() ? 0 : it->second;
  }

 private:
  // ---- connection ----------------------------------------------------------------------------------------

  void handle(Peer& p, const Hello& m) {
    if (p.welcomed) throw Violation{"second hello"};
    if (m.protocolVersion != kProtocolVersion)
      return drop(
          p, DisconnectCause::ProtocolMismatch,
          "protocol " + std::to_string(m.protocolVersion) + ", server speaks " + std::to_string(kProtocolVersion));
    const auto& ids = settings_.appIds;
    if (!ids.empty() && std::find(ids.begin(), ids.end(), m.appId) == ids.end())
      return drop(p, DisconnectCause::InvalidAppId, "unknown application id");
    const auto& regions = settings_.regions;
    if (!regions.empty() && std::find(regions.begin(), regions.end(), m.region) == regions.end())
      return drop(p, DisconnectCause::InvalidRegion, "unknown region");
    int limit = settings_.ccuLimitFor(m.appId);
    if (limit > 0 && usersOf(m.appId) + remoteUsers(m.appId) >= limit)
      return drop(p, DisconnectCause::MaxCcuReached,
                  "application id at its limit of " + std::to_string(limit) + " concurrent users");
    p.welcomed = true;
    p.appId = m.appId;
    p.region = m.region;
    p.nickname = m.nickname;
    ++users_[p.appId];
    publishUsers(p.appId);
    log_->info("peer {} welcomed: app {} region {} version '{}'", p.id, p.appId, p.region, m.appVersion);
    sendTo(p.id, Channel::Reliable, pack(Welcome{kProtocolVersion, now_}));
  }

  void handle(Peer& p, const Ping& m) { sendTo(p.id, Channel::Reliable, pack(Pong{m.clientTime, now_})); }

  // The token names this player and this room's channel only; a request that crossed leaving the room is
  // harmless, so it is ignored rather than punished.
  void handle(Peer& p, const VoiceTokenRequest&) {
    const auto& signer = settings_.voiceTokens;
    if (!signer || settings_.voicePort <= 0) {
      log_->info("peer {}: voice token asked, but this server has no voice relay", p.id);
      return;
    }
    if (!p.room) {
      log_->info("peer {}: voice token asked outside a room", p.id);
      return;
    }
    const Room& r = *p.room;
    VoiceClaims claims{voiceChannelOf(p.appId, p.region, r.name), p.nickname, p.actor, 0};
    sendTo(p.id, Channel::Reliable,
           pack(VoiceTokenGrant{signer->mint(std::move(claims)), r.name, settings_.voicePort, signer->lifetime()}));
  }

  void handle(Peer& p, const SetNickname& m) {
    p.nickname = m.nickname;
    if (!p.room) return;
    p.room->players[p.actor].nickname = m.nickname;
    broadcast(*p.room, pack(NicknameChanged{p.actor, m.nickname}));
  }

  // ---- lobby and room list -------------------------------------------------------------------------------

  void handle(Peer& p, const JoinLobby&) {
    if (p.room) throw Violation{"lobby join while in a room"};
    p.inLobby = true;
    sendTo(p.id, Channel::Reliable, pack(LobbyJoined{}));
    RoomList list{true, {}};
    auto rooms = realmRooms(p.realm());
    for (Room* r : rooms)
      if (r->listed) list.rooms.push_back(entryOf(*r));
    for (const auto& [name, e] : remoteListingFor(p.realm())) list.rooms.push_back(e);
    sendTo(p.id, Channel::Reliable, pack(list));
  }

  RoomEntry entryOf(const Room& r) const {
    RoomEntry e{r.name, int32_t(r.players.size()), r.maxPlayers, r.open, false, {}};
    for (const auto& key : r.lobbyKeys) {
      auto it = r.props.find(key);
      if (it != r.props.end()) e.props.insert(*it);
    }
    return e;
  }

  // Tells the lobby of the room's realm what changed: its entry, or that it is gone from the list.
  void updateListing(Room& r, bool alive) {
    publishRoom(r, alive);
    RoomEntry e;
    if (alive && r.visible) {
      e = entryOf(r);
      r.listed = true;
    } else if (r.listed) {
      e.name = r.name;
      e.removed = true;
      r.listed = false;
    } else {
      return;
    }
    SharedBytes bytes = pack(RoomList{false, {std::move(e)}});
    for (const auto& p : peers_)
      if (p && p->inLobby && p->realm() == r.realm) sendTo(p->id, Channel::Reliable, bytes);
  }

  std::vector<Room*> realmRooms(const std::string& realm) {
    std::vector<Room*> out;
    auto it = rooms_.find(realm);
    if (it == rooms_.end()) return out;
    for (auto& [name, room] : it->second) out.push_back(room.get());
    std::sort(out.begin(), out.end(), [](Room* a, Room* b) { return a->seq < b->seq; });
    return out;
  }

  Room* findRoom(const std::string& realm, const std::string& name) {
    auto it = rooms_.find(realm);
    if (it == rooms_.end()) return nullptr;
    auto r = it->second.find(name);
    return r == it->second.end() ? nullptr : r->second.get();
  }

  // ---- create, join, leave -------------------------------------------------------------------------------

  void refuse(Peer& p, RequestKind kind, JoinError code) {
    sendTo(p.id, Channel::Reliable, pack(JoinFailed{kind, code, joinErrorText(code)}));
  }

  void handle(Peer& p, const CreateRoom& m) {
    if (p.room) throw Violation{"create while in a room"};
    if (m.maxPlayers > settings_.maxPlayersPerRoom) return refuse(p, RequestKind::Create, JoinError::InvalidOptions);
    if (encodedSize(m.props) > settings_.maxPropertyBytes)
      return refuse(p, RequestKind::Create, JoinError::InvalidOptions);
    std::string realm = p.realm();
    if (findRoom(realm, m.name) || remoteRoom(p, m.name)) return refuse(p, RequestKind::Create, JoinError::NameTaken);
    const bool draining = settings_.draining && settings_.draining->load();
    const bool full = int(roomTotal_) >= settings_.maxRooms;
    // A full or draining node sends even a placed room on: the node that placed it saw room a moment ago.
    if (settings_.cluster && (!m.placed || draining || full))
      if (auto node = settings_.cluster->placement(draining || full))
        return redirect(p, RequestKind::Create, *node, "");
    if (draining || full) return refuse(p, RequestKind::Create, JoinError::ServerFull);
    if (settings_.cluster)
      if (auto refused = settings_.cluster->claimRoom(p.appId, p.region, m.name))
        return refuse(p, RequestKind::Create, *refused);
    auto room = std::make_unique<Room>();
    Room& r = *room;
    r.realm = realm;
    r.name = m.name;
    r.seq = ++roomSeq_;
    r.maxPlayers = m.maxPlayers;
    r.visible = m.visible;
    r.open = m.open;
    r.props = m.props;
    r.lobbyKeys = m.lobbyKeys;
    rooms_[realm][m.name] = std::move(room);
    ++roomTotal_;
    log_->info("room '{}' created by peer {} (app {}, region {})", r.name, p.id, p.appId, p.region);
    enter(p, r, true);
  }

  void handle(Peer& p, const JoinRoom& m) {
    if (p.room) throw Violation{"join while in a room"};
    Room* r = findRoom(p.realm(), m.name);
    if (!r) {
      if (auto remote = remoteRoom(p, m.name)) return redirect(p, RequestKind::Join, remote->node, m.name);
      return refuse(p, RequestKind::Join, JoinError::RoomNotFound);
    }
    if (!r->open) return refuse(p, RequestKind::Join, JoinError::RoomClosed);
    if (int(r->players.size()) >= r->maxPlayers || r->nextActor > kMaxActor)
      return refuse(p, RequestKind::Join, JoinError::RoomFull);
    enter(p, *r, false);
  }

  void handle(Peer& p, const JoinRandom&) {
    if (p.room) throw Violation{"join while in a room"};
    for (Room* r : realmRooms(p.realm()))
      if (r->visible && r->open && int(r->players.size()) < r->maxPlayers && r->nextActor <= kMaxActor)
        return enter(p, *r, false);
    if (settings_.cluster)
      for (const auto& remote : settings_.cluster->remoteRooms(p.appId, p.region))
        if (remote.visible && remote.entry.open && remote.entry.playerCount < remote.entry.maxPlayers)
          return redirect(p, RequestKind::JoinRandom, remote.node, remote.entry.name);
    refuse(p, RequestKind::JoinRandom, JoinError::NoMatchFound);
  }

  void enter(Peer& p, Room& r, bool created) {
    p.inLobby = false;
    p.room = &r;
    p.actor = r.nextActor++;
    Player& pl = r.players[p.actor];
    pl.actor = p.actor;
    pl.peer = p.id;
    pl.nickname = p.nickname;
    if (r.master == 0) r.master = p.actor;

    pl.ticket = freshTicket();

    broadcast(r, pack(PlayerEntered{{pl.actor, pl.nickname, {}}}), p.actor);
    sendRoomTo(p, r, created);
    updateListing(r, true);
  }

  static std::string freshTicket() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
  }

  // Everything a player entering (or coming back to) the room needs, in order.
  void sendRoomTo(Peer& p, Room& r, bool created) {
    JoinedRoom j{r.name,      r.maxPlayers, r.visible, r.open, created, r.props,
                 r.lobbyKeys, p.actor,      r.master,  {},     r.scene};
    for (const auto& [actor, other] : r.players) j.players.push_back({actor, other.nickname, other.props});
    sendTo(p.id, Channel::Reliable, pack(j));
    if (settings_.rejoinGraceSeconds > 0)
      sendTo(p.id, Channel::Reliable, pack(RejoinTicket{r.players[p.actor].ticket, settings_.rejoinGraceSeconds}));
    // A late joiner gets every object, then the buffered calls, each after the object it addresses.
    std::vector<const Object*> objects;
    for (const auto& [id, o] : r.objects) objects.push_back(&o);
    std::sort(objects.begin(), objects.end(), [](auto* a, auto* b) { return a->seq < b->seq; });
    for (const Object* o : objects) sendTo(p.id, Channel::Reliable, pack(o->created));
    for (const BufferedCall& call : r.buffered) sendTo(p.id, Channel::Reliable, call.encoded);
  }

  // ---- a lost connection and the way back -----------------------------------------------------------------

  // A player whose connection was lost keeps its actor, properties, objects and buffered calls for the grace
  // time; the others see it stay (its objects stand still). Only the master role moves on at once, so the
  // room goes on being run.
  void hold(Peer& p) {
    Room& r = *p.room;
    Player& pl = r.players[p.actor];
    pl.peer = 0;
    pl.awayUntil = now_ + settings_.rejoinGraceSeconds;
    ++awayPlayers_;
    log_->info("room '{}': actor {} lost its connection; its place is held for {} s", r.name, p.actor,
               settings_.rejoinGraceSeconds);
    const int actor = p.actor;
    p.room = nullptr;
    p.actor = 0;
    if (r.master == actor)
      if (int next = firstPresent(r); next != 0) {
        r.master = next;
        broadcast(r, pack(MasterChanged{r.master}));
      }
  }

  static int firstPresent(const Room& r) {
    for (const auto& [actor, pl] : r.players)
      if (pl.peer != 0) return actor;
    return 0;
  }

  void handle(Peer& p, const RejoinRoom& m) {
    if (p.room) throw Violation{"rejoin while in a room"};
    Room* r = findRoom(p.realm(), m.name);
    // The connection came back to another node than the room's (the ticket is checked there).
    if (!r)
      if (auto remote = remoteRoom(p, m.name)) return redirect(p, RequestKind::Join, remote->node, m.name);
    auto it = r ? r->players.find(m.actor) : decltype(r->players.end()){};
    const bool held = r && it != r->players.end() && it->second.awayUntil > 0 &&
                      m.ticket.size() == it->second.ticket.size() &&
                      sodium_memcmp(m.ticket.data(), it->second.ticket.data(), m.ticket.size()) == 0;
    if (!held) {
      log_->info("peer {}: rejoin of room '{}' as actor {} refused", p.id, m.name, m.actor);
      return refuse(p, RequestKind::Join, r ? JoinError::NotAllowed : JoinError::RoomNotFound);
    }
    Player& pl = it->second;
    pl.peer = p.id;
    pl.awayUntil = 0;
    --awayPlayers_;
    p.inLobby = false;
    p.room = r;
    p.actor = m.actor;
    log_->info("room '{}': actor {} is back (peer {})", r->name, m.actor, p.id);
    if (r->master == 0 || !r->players.count(r->master) || r->players[r->master].peer == 0) {
      r->master = m.actor;
      broadcast(*r, pack(MasterChanged{r->master}), m.actor);
    }
    sendRoomTo(p, *r, false);
  }

  void expireAwayPlayers(double now) {
    std::vector<std::pair<Room*, int>> gone;
    for (auto& [realm, rooms] : rooms_)
      for (auto& [name, room] : rooms)
        for (const auto& [actor, pl] : room->players)
          if (pl.awayUntil > 0 && pl.awayUntil <= now) gone.push_back({room.get(), actor});
    for (auto [room, actor] : gone) {
      --awayPlayers_;
      log_->info("room '{}': actor {} did not come back in time", room->name, actor);
      removePlayer(*room, actor);  // may close the room
    }
  }

  void handle(Peer& p, const LeaveRoom&) {
    if (p.room) leave(p);
    sendTo(p.id, Channel::Reliable, pack(LeftRoom{}));
  }

  // Takes the peer's player out of its room and tells the others; the room goes when it is empty.
  void leave(Peer& p) {
    Room& r = *p.room;
    int actor = p.actor;
    p.room = nullptr;
    p.actor = 0;
    removePlayer(r, actor);
  }

  void removePlayer(Room& r, int actor) {
    r.players.erase(actor);
    destroyWhere(
        r, [&](const Object& o) { return o.created.owner == actor; }, 0);
    std::erase_if(r.buffered, [&](const BufferedCall& c) { return c.sender == actor; });
    broadcast(r, pack(PlayerLeft{actor}));
    if (r.players.empty()) {
      updateListing(r, false);
      log_->info("room '{}' closed: last player left", r.name);
      auto realm = rooms_.find(r.realm);
      realm->second.erase(r.name);  // destroys r
      if (realm->second.empty()) rooms_.erase(realm);
      --roomTotal_;
      return;
    }
    if (r.master == actor) {
      // The longest present player takes over; with only held places left, whoever comes back first does.
      r.master = firstPresent(r);
      if (r.master != 0) broadcast(r, pack(MasterChanged{r.master}));
    }
    updateListing(r, true);
  }

  // ---- cluster: the other nodes' rooms and users ---------------------------------------------------------

  int remoteUsers(const std::string& appId) const {
    return settings_.cluster ? settings_.cluster->remoteUsers(appId) : 0;
  }
  void publishUsers(const std::string& appId) {
    if (settings_.cluster) settings_.cluster->publishUsers(appId, usersOf(appId));
  }
  // Every room is published, hidden ones too: they are joined by name (or code) from any node.
  void publishRoom(const Room& r, bool alive) {
    if (!settings_.cluster) return;
    auto cut = r.realm.find('\n');
    std::string appId = r.realm.substr(0, cut), region = r.realm.substr(cut + 1);
    if (alive) {
      settings_.cluster->publishRoom(appId, region, entryOf(r), r.visible);
    } else {
      settings_.cluster->withdrawRoom(appId, region, r.name);
    }
  }
  std::optional<ClusterRoom> remoteRoom(const Peer& p, const std::string& name) const {
    if (!settings_.cluster) return std::nullopt;
    for (auto& remote : settings_.cluster->remoteRooms(p.appId, p.region))
      if (remote.entry.name == name) return remote;
    return std::nullopt;
  }
  // A redirected player reconnects to the other node at once; counted there and here, it could be refused
  // there for the user limit, so it stops counting here when it is sent on.
  void countUser(Peer& p, bool counted) {
    if (p.handedOff != counted) return;
    p.handedOff = !counted;
    if (counted) {
      ++users_[p.appId];
    } else if (--users_[p.appId] <= 0) {
      users_.erase(p.appId);
    }
    publishUsers(p.appId);
  }

  void redirect(Peer& p, RequestKind kind, const NodeAddress& node, const std::string& room) {
    countUser(p, false);
    log_->info("peer {}: {} '{}' goes to node {}:{}", p.id, kind == RequestKind::Create ? "creation" : "join", room,
               node.host, node.port);
    sendTo(p.id, Channel::Reliable, pack(Redirect{kind, node.host, int32_t(node.port), room}));
  }

  // The other nodes' listed rooms of a realm; a name this node holds itself is its own.
  std::map<std::string, RoomEntry> freshRemoteListing(const std::string& realm) {
    std::map<std::string, RoomEntry> out;
    auto cut = realm.find('\n');
    for (auto& remote : settings_.cluster->remoteRooms(realm.substr(0, cut), realm.substr(cut + 1)))
      if (remote.visible && !findRoom(realm, remote.entry.name)) out[remote.entry.name] = remote.entry;
    return out;
  }
  // What this realm's lobby has been told of other nodes' rooms, so a newcomer sees the same list.
  const std::map<std::string, RoomEntry>& remoteListingFor(const std::string& realm) {
    static const std::map<std::string, RoomEntry> none;
    if (!settings_.cluster) return none;
    auto it = remoteListed_.find(realm);
    if (it == remoteListed_.end()) it = remoteListed_.emplace(realm, freshRemoteListing(realm)).first;
    return it->second;
  }
  static bool sameEntry(const RoomEntry& a, const RoomEntry& b) {
    return a.playerCount == b.playerCount && a.maxPlayers == b.maxPlayers && a.open == b.open && a.props == b.props;
  }
  // When the directory changed, each lobby gets the differences as list updates, gone rooms as removed.
  void refreshRemoteListings() {
    if (!settings_.cluster || settings_.cluster->generation() == clusterGeneration_) return;
    clusterGeneration_ = settings_.cluster->generation();
    std::set<std::string> realms;
    for (const auto& p : peers_)
      if (p && p->inLobby) realms.insert(p->realm());
    std::erase_if(remoteListed_, [&](const auto& kv) { return !realms.count(kv.first); });
    for (const auto& realm : realms) {
      auto fresh = freshRemoteListing(realm);
      auto& told = remoteListed_[realm];
      std::vector<RoomEntry> changes;
      for (const auto& [name, e] : told)
        if (!fresh.count(name)) changes.push_back(RoomEntry{name, 0, 0, true, true, {}});
      for (const auto& [name, e] : fresh) {
        auto it = told.find(name);
        if (it == told.end() || !sameEntry(it->second, e)) changes.push_back(e);
      }
      told = std::move(fresh);
      if (changes.empty()) continue;
      SharedBytes bytes = pack(RoomList{false, std::move(changes)});
      for (const auto& p : peers_)
        if (p && p->inLobby && p->realm() == realm) sendTo(p->id, Channel::Reliable, bytes);
    }
  }

  // ---- room state ----------------------------------------------------------------------------------------

  Room& roomOf(Peer& p, const char* what) {
    if (!p.room) throw Violation{std::string(what) + " outside a room"};
    return *p.room;
  }

  void handle(Peer& p, const SetMaster& m) {
    Room& r = roomOf(p, "master hand-over");
    if (r.master != p.actor) {
      log_->warn("room '{}': actor {} asked to hand over the master role it does not hold", r.name, p.actor);
      return;
    }
    if (!r.players.count(m.actor) || m.actor == r.master) return;
    r.master = m.actor;
    broadcast(r, pack(MasterChanged{r.master}));
  }

  static void merge(Properties& into, const Properties& changed) {
    for (const auto& [k, v] : changed) into[k] = v;
  }

  void handle(Peer& p, const SetRoomProps& m) {
    Room& r = roomOf(p, "room property write");
    Properties merged = r.props;
    merge(merged, m.props);
    if (encodedSize(merged) > settings_.maxPropertyBytes) throw Violation{"room properties over the size limit"};
    r.props = std::move(merged);
    broadcast(r, pack(RoomPropsChanged{m.props}));
    bool listedKey = std::any_of(m.props.begin(), m.props.end(), [&](const auto& kv) {
      return std::find(r.lobbyKeys.begin(), r.lobbyKeys.end(), kv.first) != r.lobbyKeys.end();
    });
    if (listedKey) updateListing(r, true);
  }

  void handle(Peer& p, const SetRoomFlags& m) {
    Room& r = roomOf(p, "room flag write");
    if (m.setOpen) r.open = m.open;
    if (m.setVisible) r.visible = m.visible;
    broadcast(r, pack(RoomFlagsChanged{r.open, r.visible}));
    updateListing(r, true);
  }

  void handle(Peer& p, const SetPlayerProps& m) {
    Room& r = roomOf(p, "player property write");
    if (m.actor != p.actor)
      throw Violation{"property write for another player (actor " + std::to_string(m.actor) + ")"};
    Player& pl = r.players[p.actor];
    Properties merged = pl.props;
    merge(merged, m.props);
    if (encodedSize(merged) > settings_.maxPropertyBytes) throw Violation{"player properties over the size limit"};
    pl.props = std::move(merged);
    broadcast(r, pack(PlayerPropsChanged{p.actor, m.props}));
  }

  void handle(Peer& p, const LoadScene& m) {
    Room& r = roomOf(p, "scene load");
    if (r.master != p.actor) {
      log_->warn("room '{}': scene load from actor {}, who is not master, ignored", r.name, p.actor);
      return;
    }
    r.scene = m.scene;
    broadcast(r, pack(SceneLoad{m.scene}));
  }

  // ---- networked objects ---------------------------------------------------------------------------------

  void handle(Peer& p, const CreateObject& m) {
    Room& r = roomOf(p, "object creation");
    if (m.viewId / kViewsPerActor != p.actor) throw Violation{"view id outside the sender's range"};
    if (r.objects.count(m.viewId)) throw Violation{"view id already in use"};
    if (int(r.objects.size()) >= settings_.maxObjectsPerRoom) {
      log_->warn("room '{}': object limit reached, creation of {} by actor {} undone", r.name, m.viewId, p.actor);
      sendTo(p.id, Channel::Reliable, pack(ObjectDestroyed{m.viewId}));
      return;
    }
    Object& o = r.objects[m.viewId];
    o.created = ObjectCreated{m.viewId, p.actor, m.resource, m.position, m.rotation, m.data};
    o.seq = ++objectSeq_;
    broadcast(r, pack(o.created), p.actor);
  }

  bool mayDestroy(const Room& r, int sender, int owner) const { return sender == owner || sender == r.master; }

  // Removes every object matching `pred`, with its buffered calls; tells everyone but `except`.
  template <class Pred>
  void destroyWhere(Room& r, Pred pred, int except) {
    std::vector<int> gone;
    for (const auto& [id, o] : r.objects)
      if (pred(o)) gone.push_back(id);
    for (int id : gone) {
      r.objects.erase(id);
      std::erase_if(r.buffered, [&](const BufferedCall& c) {
        if (c.viewId != id) return false;
        uncount(r, c.sender);
        return true;
      });
      broadcast(r, pack(ObjectDestroyed{id}), except);
    }
  }

  void handle(Peer& p, const DestroyObject& m) {
    Room& r = roomOf(p, "object destruction");
    auto it = r.objects.find(m.viewId);
    if (it == r.objects.end()) return;  // already gone: the two requests crossed
    if (!mayDestroy(r, p.actor, it->second.created.owner)) {
      log_->warn("room '{}': actor {} may not destroy object {}", r.name, p.actor, m.viewId);
      return;
    }
    destroyWhere(
        r, [&](const Object& o) { return o.created.viewId == m.viewId; }, p.actor);
  }

  void handle(Peer& p, const DestroyPlayerObjects& m) {
    Room& r = roomOf(p, "object destruction");
    if (!mayDestroy(r, p.actor, m.actor)) {
      log_->warn("room '{}': actor {} may not destroy the objects of actor {}", r.name, p.actor, m.actor);
      return;
    }
    destroyWhere(
        r, [&](const Object& o) { return o.created.owner == m.actor; }, p.actor);
  }

  void handle(Peer& p, const DestroyAllObjects&) {
    Room& r = roomOf(p, "object destruction");
    if (r.master != p.actor) {
      log_->warn("room '{}': actor {} may not destroy all objects", r.name, p.actor);
      return;
    }
    destroyWhere(
        r, [](const Object&) { return true; }, p.actor);
  }

  // ---- remote calls and streams --------------------------------------------------------------------------

  void handle(Peer& p, const Rpc& m) {
    Room& r = roomOf(p, "remote call");
    if (m.viewId >= kViewsPerActor && !r.objects.count(m.viewId)) return;  // its object is gone
    SharedBytes bytes = pack(RpcIn{m.viewId, m.method, p.actor, now_, m.args, p.actor == r.master});
    switch (m.target) {
      case RpcTarget::All:
        broadcast(r, bytes, p.actor);
        break;
      case RpcTarget::AllBuffered:
        broadcast(r, bytes, p.actor);
        keepBuffered(r, p.actor, m, bytes);
        break;
      case RpcTarget::AllViaServer:
        broadcast(r, bytes);
        break;
      case RpcTarget::MasterClient:
        sendToActor(r, r.master, bytes);
        break;
      case RpcTarget::Player:
        sendToActor(r, m.targetActor, bytes);
        break;
    }
  }

  void keepBuffered(Room& r, int actor, const Rpc& m, const SharedBytes& bytes) {
    auto sender = r.players.find(actor);
    if (sender == r.players.end()) return;
    Player& player = sender->second;
    const auto& state = settings_.stateBufferedCalls;
    if (std::find(state.begin(), state.end(), m.method) != state.end()) {
      // The older one goes and the newer one joins at the end, so calls that build on each other keep their order.
      auto old = std::find_if(r.buffered.begin(), r.buffered.end(),
                              [&](const BufferedCall& c) { return c.viewId == m.viewId && c.method == m.method; });
      if (old != r.buffered.end()) {
        uncount(r, old->sender);
        r.buffered.erase(old);
      }
    }
    const int share = std::max(1, settings_.maxBufferedCallsPerRoom / std::max(1, r.maxPlayers));
    if (player.bufferedCalls >= share || int(r.buffered.size()) >= settings_.maxBufferedCallsPerRoom) {
      if (!std::exchange(player.bufferFullLogged, true))
        log_->warn("room '{}': actor {} filled its share of buffered calls; '{}' and later ones relayed but not kept",
                   r.name, actor, m.method);
      return;
    }
    r.buffered.push_back({m.viewId, actor, m.method, bytes});
    ++player.bufferedCalls;
  }

  void uncount(Room& r, int actor) {
    if (auto it = r.players.find(actor); it != r.players.end() && it->second.bufferedCalls > 0)
      --it->second.bufferedCalls;
  }

  void handle(Peer& p, const Stream& m) {
    Room& r = roomOf(p, "state stream");
    auto it = r.objects.find(m.viewId);
    if (it == r.objects.end()) return;  // destroyed while the packet travelled
    if (it->second.created.owner != p.actor) throw Violation{"stream for an object it does not own"};
    ++counters_.statesIn;
    // Every pending state came after the window's start, so one offset from it holds for all receivers and
    // the record is encoded once; each receiver's batch of this tick gets a copy of it.
    if (pendingPeers_.empty()) windowStart_ = now_;
    auto offsetMs = int32_t(std::clamp<double>(std::round((now_ - windowStart_) * 1000), 0, kMaxStateOffsetMs));
    record_.clear();
    appendStreamState(m.viewId, m.state, offsetMs, record_);
    for (const auto& [actor, pl] : r.players) {
      if (actor == p.actor) continue;
      Peer* receiver = peerAt(pl.peer);
      if (!receiver) continue;
      if (receiver->pendingCount > 0 && (receiver->pendingStates.size() + record_.size() > kBatchBytes ||
                                         receiver->pendingCount >= size_t(kMaxBatchStates)))
        flushStreamsOf(*receiver);
      if (receiver->pendingCount == 0) pendingPeers_.push_back(receiver->id);
      receiver->pendingStates.insert(receiver->pendingStates.end(), record_.begin(), record_.end());
      ++receiver->pendingCount;
    }
  }

  // Sends every receiver its batch of the states relayed since the last flush: one message each.
 public:
  void flushStreams() {
    lastFlush_ = now_;
    for (PeerId id : pendingPeers_)
      if (Peer* p = peerAt(id)) flushStreamsOf(*p);
    pendingPeers_.clear();
  }

 private:
  // Leaves the peer's id in pendingPeers_: a later flush finds nothing pending and skips it.
  void flushStreamsOf(Peer& p) {
    if (p.pendingCount == 0) return;
    batch_.clear();
    streamBatchHeader(windowStart_, p.pendingStates.size(), batch_);
    batch_.insert(batch_.end(), p.pendingStates.begin(), p.pendingStates.end());
    counters_.statesOut += p.pendingCount;
    ++counters_.batchesOut;
    ++counters_.messagesOut;
    counters_.bytesOut += batch_.size();
    sink_.sendCopy(p.id, Channel::Unreliable, batch_);
    p.pendingStates.clear();
    p.pendingCount = 0;
  }

  // Looks at a slice of the peer table per tick, so every peer is seen about every kSilenceSweep seconds
  // without walking all of them on every loop turn.
  void checkSilence(double now) {
    if (peers_.empty()) return;
    double share = std::clamp((now - lastSweepStep_) / kSilenceSweep, 0.0, 1.0);
    size_t count = size_t(std::ceil(share * double(peers_.size())));
    if (count == 0) return;
    lastSweepStep_ = now;
    for (size_t i = 0; i < count; ++i) {
      if (sweepCursor_ >= peers_.size()) sweepCursor_ = 0;
      Peer* p = peerAt(PeerId(sweepCursor_++));
      if (p && now - p->lastHeard > settings_.serverTimeout)
        drop(*p, DisconnectCause::ServerTimeout, "silent for " + std::to_string(int(now - p->lastHeard)) + " s");
    }
  }

  // Messages only a server sends.
  template <class T>
  requires(T::kDir == Dir::ToClient) void handle(Peer&, const T&) {
    throw Violation{std::string("server message ") + T::kName + " from a client"};
  }

  // ---- sending and dropping ------------------------------------------------------------------------------

  void sendTo(PeerId id, Channel channel, const SharedBytes& bytes) {
    ++counters_.messagesOut;
    counters_.bytesOut += bytes->size();
    sink_.send(id, channel, bytes);
  }

  void sendToActor(Room& r, int actor, const SharedBytes& bytes) {
    auto it = r.players.find(actor);
    if (it != r.players.end() && it->second.peer != 0) sendTo(it->second.peer, Channel::Reliable, bytes);
  }

  void broadcast(Room& r, const SharedBytes& bytes, int exceptActor = 0) {
    for (const auto& [actor, pl] : r.players)
      if (actor != exceptActor && pl.peer != 0) sendTo(pl.peer, Channel::Reliable, bytes);
  }

  Peer* peerAt(PeerId id) const { return id < peers_.size() ? peers_[id].get() : nullptr; }

  // Removes the peer from lobby, room and counts. A connection that timed out in a room has its place held.
  void forget(Peer& p, DisconnectCause cause) {
    if (p.room && cause == DisconnectCause::ServerTimeout && settings_.rejoinGraceSeconds > 0)
      hold(p);
    else if (p.room)
      leave(p);
    if (p.welcomed) countUser(p, false);
    PeerId id = p.id;
    peers_[id].reset();  // p is gone from here on
    --peerCount_;
  }

  void drop(Peer& p, DisconnectCause cause, const std::string& reason) {
    PeerId id = p.id;
    log_->warn("dropping peer {} (app '{}', actor {}): {} [{}]", id, p.appId, p.actor, reason,
               disconnectCauseName(cause));
    ++counters_.disconnects[size_t(cause)];
    flushStreamsOf(p);  // states relayed before the drop still reach it, ahead of the goodbye
    sendTo(id, Channel::Reliable, pack(Disconnect{cause, reason.substr(0, 256)}));
    forget(p, cause);
    sink_.close(id, cause);
  }

  ServiceSettings settings_;
  ServerSink& sink_;
  std::shared_ptr<spdlog::logger> log_;
  double now_ = 0;
  // Indexed by peer id (transports hand out small ids and reuse them); empty slots are peers gone.
  std::vector<std::unique_ptr<Peer>> peers_;
  size_t peerCount_ = 0;
  std::vector<PeerId> pendingPeers_;  // peers with stream states waiting for the next flush
  Bytes record_, batch_;              // scratch of the relay path, kept to spare allocations
  double lastFlush_ = -1e9;
  double windowStart_ = 0;  // the states pending now all came after this; their offsets count from it
  double lastSweepStep_ = 0;
  size_t sweepCursor_ = 0;
  ServiceCounters counters_;
  std::map<std::string, std::map<std::string, std::unique_ptr<Room>>> rooms_;  // realm -> name -> room
  size_t roomTotal_ = 0;
  uint64_t roomSeq_ = 0, objectSeq_ = 0;
  uint64_t clusterGeneration_ = 0;
  std::map<std::string, std::map<std::string, RoomEntry>> remoteListed_;  // by realm, then room name
  std::map<std::string, int> users_;  // welcomed peers per application id
  size_t awayPlayers_ = 0;            // held places, over all rooms
};

RoomService::RoomService(ServiceSettings settings, ServerSink& sink, std::shared_ptr<spdlog::logger> logger)
    : impl_(std::make_unique<RoomServiceImpl>(std::move(settings), sink, std::move(logger))) {}
RoomService::~RoomService() = default;
void RoomService::peerConnected(PeerId peer, double now) { impl_->peerConnected(peer, now); }
void RoomService::messageIn(PeerId peer, std::span<const uint8_t> bytes, wire::Channel, double now) {
  impl_->messageIn(peer, bytes, now);
}
void RoomService::peerGone(PeerId peer, DisconnectCause cause, double now) { impl_->peerGone(peer, cause, now); }
void RoomService::tick(double now) { impl_->tick(now); }
void RoomService::flushStreams(double now) {
  impl_->setNow(now);
  impl_->flushStreams();
}
bool RoomService::hasPendingStreams() const { return impl_->hasPendingStreams(); }
double RoomService::nextFlushAt() const { return impl_->nextFlushAt(); }
const ServiceCounters& RoomService::counters() const { return impl_->counters(); }
void RoomService::shutdown(double now) { impl_->shutdown(now); }
const ServiceSettings& RoomService::settings() const { return impl_->settings(); }
size_t RoomService::peerCount() const { return impl_->peerCount(); }
size_t RoomService::roomCount() const { return impl_->roomCount(); }
int RoomService::usersOf(const std::string& appId) const { return impl_->usersOf(appId); }

}  // namespace kop::net
