// RoomClient: requests out, server messages in, game callbacks from service().
#include "net/service/room_client.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <cmath>

namespace kop::net {

using namespace wire;

// log_ looks at def_ rather than the parameter def, which has been moved from by then. This relies
// on def_ being declared before log_ in the class, since members are initialised in declaration
// order.
RoomClient::RoomClient(std::unique_ptr<ClientTransport> transport, RoomClientDef def)
    : transport_(std::move(transport)),
      def_(std::move(def)),
      log_(def_.logger ? def_.logger : spdlog::default_logger()) {}

// Closes the transport directly instead of going through dropConnection(), so listeners get no
// onDisconnected from a client being destroyed.
RoomClient::~RoomClient() {
  if (state_ != ClientState::Disconnected) transport_->close();
}

// The list holds bare pointers, so a listener has to be removed before it is destroyed. Null and a
// second registration of the same listener are ignored, which keeps each callback to one call per
// listener.
void RoomClient::addListener(NetworkListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void RoomClient::removeListener(NetworkListener* listener) { std::erase(listeners_, listener); }

// Calls every listener; one removed by an earlier one in the same round is skipped.
template <class F>
void RoomClient::notify(F&& f) {
  // Iterates over a copy because a callback may add or remove listeners, which would invalidate
  // iterators into listeners_. A listener added during the round gets its first call in the next
  // one.
  std::vector<NetworkListener*> round = listeners_;
  for (NetworkListener* l : round)
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) f(*l);
}

// Every outgoing message is checked against the protocol table first: the server drops a client that breaks it.
template <class T>
bool RoomClient::send(const T& message) {
  Bytes bytes;
  encode(message, bytes);
  Decoded check = decode(bytes, Dir::ToServer);
  if (!check.ok()) {
    log_->warn("not sent: {}", check.error);
    return false;
  }
  // The message type picks its channel. True from here on means the message was handed to the
  // transport, not that the server accepted it.
  transport_->send(T::kChannel, std::move(bytes));
  return true;
}

// ---- connection ------------------------------------------------------------------------------------------

bool RoomClient::connect(const std::string& appId, const std::string& region, const std::string& appVersion) {
  if (state_ != ClientState::Disconnected) return false;
  // The same Hello is built again in handleTransport() once the transport is up. Validating it
  // here, before any member changes, lets a bad argument fail at once and leaves the client
  // Disconnected.
  std::string invalid = validate(Hello{kProtocolVersion, appId, region, appVersion, nickname_});
  if (!invalid.empty()) {
    log_->warn("cannot connect: {}", invalid);
    return false;
  }
  appId_ = appId;
  region_ = region;
  appVersion_ = appVersion;
  state_ = ClientState::Connecting;
  transportUp_ = false;
  // now_ advances only in service(), so the time-outs count from the time given to the latest
  // service() call.
  connectStarted_ = now_;
  lastHeard_ = now_;
  // A time far in the past makes a ping due as soon as isConnected() turns true, so the round trip
  // and clock offset are measured early.
  lastPing_ = -1e9;
  incoming_.clear();
  pendingCause_ = DisconnectCause::None;
  transport_->open();
  return true;
}

void RoomClient::disconnect() {
  if (state_ == ClientState::Disconnected) return;
  dropConnection(DisconnectCause::DisconnectByClientLogic);
}

bool RoomClient::isConnected() const {
  return state_ != ClientState::Disconnected && state_ != ClientState::Connecting;
}

// Common end for a connection, whether lost, refused or closed by the game. It makes no callbacks
// itself: it resets the state and leaves the cause in pendingCause_, so it can be called from
// inside a handler or a listener.
void RoomClient::dropConnection(DisconnectCause cause) {
  redirecting_ = false;
  request_ = std::monostate{};
  // Lost, not left: the room holds the place a while (the server's own grace counts from its time-out, which
  // comes no later than this client's, so this end of the window is on the safe side).
  if (state_ == ClientState::InRoom && !rejoin_.ticket.empty() && cause != DisconnectCause::DisconnectByClientLogic)
    rejoin_.until = now_ + rejoin_.grace;
  else
    rejoin_ = {};
  transport_->close();
  transportUp_ = false;
  state_ = ClientState::Disconnected;
  // Messages of the dead connection must not reach the game. Emptying the queue also stops the
  // dispatch loop in service() when the drop happened inside it.
  incoming_.clear();
  clearRoom();
  roomList_.clear();
  pendingCause_ = cause;  // delivered from service()
}

// The limit is in bytes, not characters. While not yet connected the name is only stored; Hello
// and the Welcome handler pass it on later.
void RoomClient::setNickname(const std::string& nickname) {
  if (nickname.size() > size_t(kMaxNameLength)) {
    log_->warn("nickname longer than {} bytes ignored", kMaxNameLength);
    return;
  }
  nickname_ = nickname;
  if (isConnected()) send(SetNickname{nickname});
}

double RoomClient::serverTime() const { return now_ + serverTimeOffset_; }

// ---- pumping ---------------------------------------------------------------------------------------------

void RoomClient::service(double now) {
  now_ = now;
  if (state_ != ClientState::Disconnected) {
    TransportEvent event;
    while (state_ != ClientState::Disconnected && transport_->poll(event)) handleTransport(event);
  }
  // This limit covers the whole way from connect() until the Welcome is dispatched, even if the
  // transport itself came up quickly.
  if (state_ == ClientState::Connecting && now_ - connectStarted_ > def_.clientTimeout)
    dropConnection(DisconnectCause::ConnectFailed);
  // dropConnection() clears transportUp_ and redirecting_, so at most one of these checks ends a
  // given connection.
  if (transportUp_ && now_ - lastHeard_ > def_.clientTimeout) dropConnection(DisconnectCause::ClientTimeout);
  // During a redirect the state stays Joining, so the Connecting check above does not cover a node
  // that fails to answer.
  if (redirecting_ && !transportUp_ && now_ - connectStarted_ > def_.clientTimeout)
    dropConnection(DisconnectCause::ConnectFailed);
  if (isConnected() && now_ - lastPing_ >= def_.pingInterval) {
    lastPing_ = now_;
    send(Ping{now_});
  }
  if (pendingCause_ != DisconnectCause::None) {
    // The cause is taken and cleared before the callbacks, so it is reported once and a listener
    // may call connect() from onDisconnected.
    DisconnectCause cause = pendingCause_;
    pendingCause_ = DisconnectCause::None;
    notify([&](NetworkListener& l) { l.onDisconnected(cause); });
  }
  // The conditions are tested again for each message because a callback may pause, disconnect or
  // clear the queue. While paused, messages stay queued, but pongs and disconnects are still
  // handled in handleTransport().
  while (!paused_ && !incoming_.empty() && state_ != ClientState::Disconnected) {
    // Moved out of the queue before dispatch: a handler may clear incoming_, as the Redirect one
    // does, while still using its message.
    Message message = std::move(incoming_.front());
    incoming_.pop_front();
    dispatch(message);
  }
}

void RoomClient::handleTransport(const TransportEvent& event) {
  switch (event.kind) {
    case TransportEvent::Kind::Connected:
      transportUp_ = true;
      lastHeard_ = now_;
      send(Hello{kProtocolVersion, appId_, region_, appVersion_, nickname_});
      return;
    case TransportEvent::Kind::Closed:
      if (event.cause != DisconnectCause::None) {
        dropConnection(event.cause);
      } else {
        // A close without a cause is judged by how far the connection got: a transport that was up
        // counts as lost, one that never came up as a failed connect.
        dropConnection(transportUp_ ? DisconnectCause::ClientTimeout : DisconnectCause::ConnectFailed);
      }
      return;
    case TransportEvent::Kind::Data:
      break;
  }
  // Any data proves the server is alive, so this is set before decoding and also holds for a
  // message that is then ignored.
  lastHeard_ = now_;
  Decoded d = decode(event.data, Dir::ToClient);
  if (!d.ok()) {
    log_->warn("ignored a message from the server: {}", d.error);
    return;
  }
  // Time keeping and the end of the connection do not wait for the game's queue.
  if (auto* pong = std::get_if<Pong>(&d.message)) {
    // Assumes both directions take equally long. Example: a ping sent at 10.0 and answered at 10.1
    // with server time 50.0 gives rtt 0.1, pingMs_ 100 and an offset of 50.0 + 0.05 - 10.1 =
    // 39.95, so serverTime() reads 50.05. The max keeps a clientTime ahead of now_ from giving a
    // negative ping.
    double rtt = std::max(0.0, now_ - pong->clientTime);
    pingMs_ = int(std::lround(rtt * 1000));
    serverTimeOffset_ = pong->serverTime + rtt / 2 - now_;
    return;
  }
  if (auto* bye = std::get_if<wire::Disconnect>(&d.message)) {
    log_->info("server closed the connection: {} ({})", bye->text, disconnectCauseName(bye->cause));
    dropConnection(bye->cause == DisconnectCause::None ? DisconnectCause::DisconnectByServerLogic : bye->cause);
    return;
  }
  // First estimate of the offset, without the travel time; the first Pong refines it.
  if (auto* welcome = std::get_if<Welcome>(&d.message)) serverTimeOffset_ = welcome->serverTime - now_;
  incoming_.push_back(std::move(d.message));
}

// ---- incoming --------------------------------------------------------------------------------------------

void RoomClient::dispatch(Message& message) {
  // Overload resolution picks the handle() for the type the message holds, so each message type
  // that can be queued needs its own overload.
  std::visit([&](auto& m) { handle(m); }, message);
}

void RoomClient::handle(Welcome&) {
  // After a redirect the state is still Joining and request_ still holds what the game asked for,
  // so the request is repeated instead of announcing a new connection.
  if (redirecting_) {
    redirecting_ = false;  // the Hello carried the nickname; the request goes again, the game saw nothing
    if (!sendRequest()) dropConnection(DisconnectCause::DisconnectByClientLogic);
    return;
  }
  state_ = ClientState::OnMaster;
  // Covers a nickname that changed between Hello and Welcome, when setNickname() stores it without
  // sending.
  if (!nickname_.empty()) send(SetNickname{nickname_});
  notify([](NetworkListener& l) { l.onConnectedToMaster(); });
}

void RoomClient::handle(LobbyJoined&) {
  if (quietLobby_) {
    quietLobby_ = false;  // the player never left the lobby; only the node behind it changed
    return;
  }
  // A creation or join sent before the lobby answered is still on its way (and may be redirected): the client
  // stays Joining, and comes back to the lobby if it fails.
  if (state_ == ClientState::Joining)
    wasInLobby_ = true;
  else
    state_ = ClientState::InLobby;
  roomList_.clear();
  notify([](NetworkListener& l) { l.onJoinedLobby(); });
}

// A full list replaces roomList_, a partial one is merged into it by room name. Listeners get only
// the entries of this message, including removed ones; roomList() gives the merged result.
void RoomClient::handle(RoomList& m) {
  if (m.full) roomList_.clear();
  std::vector<RoomListEntry> changed;
  changed.reserve(m.rooms.size());
  for (auto& e : m.rooms) {
    RoomListEntry entry{e.name, e.playerCount, e.maxPlayers, e.open, e.removed, std::move(e.props)};
    if (entry.removed) {
      roomList_.erase(entry.name);
    } else {
      roomList_[entry.name] = entry;
    }
    changed.push_back(std::move(entry));
  }
  notify([&](NetworkListener& l) { l.onRoomListUpdate(changed); });
}

void RoomClient::handle(JoinFailed& m) {
  // Back to where beginJoin() found the client. This happens before the callbacks, so a listener
  // may start another join from inside its failure callback.
  state_ = wasInLobby_ ? ClientState::InLobby : ClientState::OnMaster;
  // With no request outstanding, a late Redirect is ignored.
  request_ = std::monostate{};
  if (rejoin_.pending) {
    // The place is gone (the grace time ran out, the room closed, another server): back on the master
    // server as after any connect, with nothing to show the player.
    log_->info("rejoining room {} failed: {}", rejoin_.room, m.text);
    rejoin_ = {};
    notify([](NetworkListener& l) { l.onConnectedToMaster(); });
    return;
  }
  if (redirects_ > 0 && wasInLobby_) {
    quietLobby_ = true;  // this node has not seen the player in its lobby yet
    send(JoinLobby{});
  }
  log_->info("{} failed: {}", m.request == RequestKind::Create ? "room creation" : "join", m.text);
  notify([&](NetworkListener& l) {
    switch (m.request) {
      case RequestKind::Create:
        l.onCreateRoomFailed(m.code, m.text);
        break;
      case RequestKind::Join:
        l.onJoinRoomFailed(m.code, m.text);
        break;
      case RequestKind::JoinRandom:
        l.onJoinRandomFailed(m.code, m.text);
        break;
    }
  });
}

void RoomClient::handle(JoinedRoom& m) {
  request_ = std::monostate{};
  // The ticket outlives a join only if this is the answer to the pending rejoin of the same room.
  // Joining any other room, or the same one by an ordinary join, forgets it.
  if (!rejoin_.pending || rejoin_.room != m.name) rejoin_ = {};
  rejoin_.pending = false;
  // Must come before the new values are stored, since it zeroes the actor numbers and empties the
  // player and object maps.
  clearRoom();
  room_ = RoomView{m.name, int(m.players.size()), m.maxPlayers,          m.visible,
                   m.open, std::move(m.props),    std::move(m.lobbyKeys)};
  // Both actor numbers are needed before the loop below, which derives each player's master and
  // local marks from them.
  localActor_ = m.localActor;
  masterActor_ = m.masterActor;
  for (auto& p : m.players)
    players_[p.actor] =
        PlayerView{p.actor, p.nickname, p.actor == masterActor_, p.actor == localActor_, std::move(p.props)};
  roomList_.clear();
  state_ = ClientState::InRoom;
  if (m.created) notify([](NetworkListener& l) { l.onCreatedRoom(); });
  notify([](NetworkListener& l) { l.onJoinedRoom(); });
  // inRoom() is asked again because a listener may have left or disconnected in the callbacks just
  // made.
  if (!m.scene.empty() && settings_.automaticallySyncScene && inRoom())
    notify([&](NetworkListener& l) { l.onSceneLoadRequested(m.scene); });
}

// Leaving on purpose gives up the place, so the ticket goes too. The client lands on the master
// server, not in a lobby, even if it joined from one; onConnectedToMaster tells the game it can
// join again.
void RoomClient::handle(LeftRoom&) {
  rejoin_ = {};
  clearRoom();
  state_ = ClientState::OnMaster;
  notify([](NetworkListener& l) { l.onLeftRoom(); });
  notify([](NetworkListener& l) { l.onConnectedToMaster(); });
}

void RoomClient::handle(PlayerEntered& m) {
  if (!inRoom()) return;
  auto& p = m.player;
  PlayerView& view = players_[p.actor];
  // The local mark is plainly false: the local player arrives with JoinedRoom, not through this
  // message.
  view = PlayerView{p.actor, p.nickname, p.actor == masterActor_, false, std::move(p.props)};
  // Taken from the map size, so a repeated entry for the same actor replaces the old one and does
  // not count twice.
  room_.playerCount = int(players_.size());
  // Listeners get a copy because a callback that disconnects empties players_ and would leave a
  // reference dangling.
  PlayerView copy = view;
  notify([&](NetworkListener& l) { l.onPlayerEntered(copy); });
}

void RoomClient::handle(PlayerLeft& m) {
  if (!inRoom()) return;
  auto it = players_.find(m.actor);
  if (it == players_.end()) return;
  removeObjectsOf(m.actor);  // the server sends their removal first; this only guards against leftovers
  PlayerView gone = it->second;
  players_.erase(it);
  room_.playerCount = int(players_.size());
  notify([&](NetworkListener& l) { l.onPlayerLeft(gone); });
}

void RoomClient::handle(MasterChanged& m) {
  if (!inRoom()) return;
  // Stored even when the actor is not in players_ yet: the PlayerEntered handler compares against
  // it, so a master who appears later is still marked. Only the callback is skipped.
  masterActor_ = m.actor;
  for (auto& [actor, p] : players_) p.isMaster = actor == masterActor_;
  auto it = players_.find(m.actor);
  if (it == players_.end()) return;
  PlayerView copy = it->second;
  notify([&](NetworkListener& l) { l.onMasterClientSwitched(copy); });
}

void RoomClient::handle(RoomPropsChanged& m) {
  if (!inRoom()) return;
  // A merge: keys not named in the message keep their values, and listeners are given just the
  // changed ones.
  for (const auto& [k, v] : m.props) room_.properties[k] = v;
  notify([&](NetworkListener& l) { l.onRoomPropertiesUpdate(m.props); });
}

void RoomClient::handle(RoomFlagsChanged& m) {
  if (!inRoom()) return;
  room_.isOpen = m.open;
  room_.isVisible = m.visible;
  notify([&](NetworkListener& l) { l.onRoomOpenVisibleChanged(m.open, m.visible); });
}

void RoomClient::handle(PlayerPropsChanged& m) {
  if (!inRoom()) return;
  auto it = players_.find(m.actor);
  if (it == players_.end()) return;
  for (const auto& [k, v] : m.props) it->second.properties[k] = v;
  PlayerView copy = it->second;
  notify([&](NetworkListener& l) { l.onPlayerPropertiesUpdate(copy, m.props); });
}

void RoomClient::handle(NicknameChanged& m) {
  if (!inRoom()) return;
  auto it = players_.find(m.actor);
  if (it == players_.end()) return;
  it->second.nickname = m.nickname;
  PlayerView copy = it->second;
  notify([&](NetworkListener& l) { l.onPlayerNicknameChanged(copy); });
}

void RoomClient::handle(ObjectCreated& m) {
  // The first creation of a view id wins. An object that createObject() has already made here is
  // therefore not announced a second time if the server reports it too.
  if (!inRoom() || objects_.count(m.viewId)) return;
  NetObject& o = objects_[m.viewId];
  o = NetObject{m.viewId, m.owner, std::move(m.resource), m.position, m.rotation, std::move(m.data)};
  NetObject copy = o;
  notify([&](NetworkListener& l) { l.onObjectCreated(copy); });
}

void RoomClient::handle(ObjectDestroyed& m) {
  // An object already removed locally, for example by destroyObject(), is unknown to
  // removeObject() and causes no second callback.
  if (inRoom()) removeObject(m.viewId);
}

void RoomClient::handle(RpcIn& m) {
  if (!inRoom()) return;
  RpcCall call{m.viewId, std::move(m.method), std::move(m.args), m.sender, m.serverTime, m.senderWasMaster};
  notify([&](NetworkListener& l) { l.onRpc(call); });
}

void RoomClient::handle(StreamBatch& m) {
  if (!inRoom()) return;
  for (StreamState& st : m.states) {
    auto object = objects_.find(st.viewId);
    // The local player's own objects are skipped, as their state comes from this client through
    // sendStream().
    if (object == objects_.end() || object->second.owner == localActor_) continue;
    // Newest wins: a state older than one already delivered for the object is dropped. A state's time is
    // when the server got it, so states that waited different times for one batch keep their own pace.
    const double stateTime = m.serverTime + st.offsetMs / 1000.0;
    // The first state of an object creates the entry with 0, which is why last > 0 below means
    // that a state was delivered before.
    double& last = lastStreamTime_[st.viewId];
    if (stateTime < last) continue;
    stream::StateDecoder& decoder = decoders_[st.viewId];
    // A still owner sends only keyframes. When it moves again, the copy is first given its old state one
    // stream interval back, so interpolation paces the move over one interval, not over the whole pause.
    double interval = 1.0 / std::max(1, settings_.serializationRate);
    bool afterPause = last > 0 && stateTime - last > 1.5 * interval;
    // Copied before apply(), which replaces the decoder's state.
    ValueList before = afterPause ? decoder.state() : ValueList{};
    switch (decoder.apply(st.state)) {
      case stream::StateDecoder::Result::Applied:
        break;
      case stream::StateDecoder::Result::WaitingForKeyframe:
        // Nothing is delivered and the stored time stays as it was, so the skipped state does not
        // hold back a later one.
        continue;
      case stream::StateDecoder::Result::Malformed:
        log_->warn("state of view {} from the server does not decode; ignored", st.viewId);
        continue;
    }
    // The extra packet is sent only when the values really changed; a still object's keyframe goes
    // out alone. Example: last 5.0, new state 8.0 and interval 0.1 stamp the old values with 7.9.
    if (afterPause && !before.empty() && before != decoder.state()) {
      StreamPacket held{st.viewId, object->second.owner, std::max(last, stateTime - interval), std::move(before)};
      notify([&](NetworkListener& l) { l.onStream(held); });
    }
    last = stateTime;
    StreamPacket packet{st.viewId, object->second.owner, stateTime, decoder.state()};
    notify([&](NetworkListener& l) { l.onStream(packet); });
  }
}

void RoomClient::handle(SceneLoad& m) {
  if (!inRoom()) return;
  if (settings_.automaticallySyncScene) notify([&](NetworkListener& l) { l.onSceneLoadRequested(m.scene); });
}

void RoomClient::handle(VoiceTokenGrant& m) {
  if (!inRoom() || m.room != room_.name) return;  // crossed a room change: the next join asks again
  VoiceGrant grant{std::move(m.token), std::move(m.room), m.port, m.lifetime};
  notify([&](NetworkListener& l) { l.onVoiceGrant(grant); });
}

void RoomClient::handle(RejoinTicket& m) {
  if (!inRoom()) return;
  // The window is left at 0, which keeps canRejoin() false; dropConnection() sets it when the
  // connection is lost. The actor number is saved because clearRoom() zeroes localActor_.
  rejoin_ = Rejoin{room_.name, std::move(m.ticket), localActor_, m.grace, 0, false};
}

bool RoomClient::canRejoin() const {
  return !rejoin_.ticket.empty() && !rejoin_.pending && rejoin_.until > 0 && now_ < rejoin_.until;
}

// Needs a new connection first: beginJoin() accepts only the master server or a lobby. The pending
// mark is set once the request is sent, and by it the JoinedRoom and JoinFailed handlers tell a
// rejoin from an ordinary join.
bool RoomClient::rejoinRoom() {
  if (!canRejoin() || !beginJoin()) return false;
  request_ = RejoinRoom{rejoin_.room, rejoin_.actor, rejoin_.ticket};  // kept: a redirect sends it again
  if (!sendRequest()) return false;
  log_->info("rejoining room {} as actor {}", rejoin_.room, rejoin_.actor);
  rejoin_.pending = true;
  return true;
}

void RoomClient::clearRoom() {
  room_ = RoomView{};
  players_.clear();
  objects_.clear();
  lastStreamTime_.clear();
  encoders_.clear();
  decoders_.clear();
  localActor_ = 0;
  masterActor_ = 0;
  // Indices start at 1, so createObject() never hands out index 0 of an actor's range.
  nextObjectIndex_ = 1;
}

void RoomClient::removeObject(int viewId) {
  // Erased before the callback, so a listener looking the object up no longer finds it. An unknown
  // id ends here without one. The stream state goes too, so a reused view id starts without old
  // times or values.
  if (!objects_.erase(viewId)) return;
  lastStreamTime_.erase(viewId);
  encoders_.erase(viewId);
  decoders_.erase(viewId);
  notify([&](NetworkListener& l) { l.onObjectDestroyed(viewId); });
}

void RoomClient::removeObjectsOf(int actor) {
  // Ids are collected first because removeObject() erases from objects_ and its callbacks may
  // change the map further. Actor 0 stands for every owner.
  std::vector<int> ids;
  for (const auto& [id, o] : objects_)
    if (actor == 0 || o.owner == actor) ids.push_back(id);
  for (int id : ids) removeObject(id);
}

// ---- lobby and rooms -------------------------------------------------------------------------------------

bool RoomClient::joinLobby() {
  if (state_ != ClientState::OnMaster) return false;
  return send(JoinLobby{});
}

std::vector<RoomListEntry> RoomClient::roomList() const {
  std::vector<RoomListEntry> out;
  out.reserve(roomList_.size());
  for (const auto& [name, e] : roomList_) out.push_back(e);
  return out;
}

// Shared start of the create and join calls. It records where to return to on failure and gives
// each new request a fresh redirect count; the state itself changes in sendRequest().
bool RoomClient::beginJoin() {
  if (state_ != ClientState::OnMaster && state_ != ClientState::InLobby) return false;
  wasInLobby_ = state_ == ClientState::InLobby;
  redirects_ = 0;
  return true;
}

bool RoomClient::createRoom(const std::string& name, const RoomOptions& options) {
  if (!beginJoin()) return false;
  // Kept as a whole until the answer arrives, so that it can be sent again to another node after a
  // redirect.
  request_ =
      CreateRoom{name, options.maxPlayers, options.isVisible, options.isOpen, options.properties, options.lobbyKeys};
  return sendRequest();
}

bool RoomClient::joinRoom(const std::string& name) {
  if (!beginJoin()) return false;
  request_ = JoinRoom{name};
  return sendRequest();
}

bool RoomClient::joinRandomRoom() {
  if (!beginJoin()) return false;
  request_ = JoinRandom{};
  return sendRequest();
}

// Sends whatever request_ holds, for a new request and again from the Welcome handler after a
// redirect. If send() refuses it, the request is forgotten and the state is left alone.
bool RoomClient::sendRequest() {
  bool sent = std::visit(
      [&](const auto& m) {
        // monostate means no request. if constexpr keeps send() from being instantiated for it, as
        // it is not a message.
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, std::monostate>) {
          return false;
        } else {
          return send(m);
        }
      },
      request_);
  if (!sent) {
    request_ = std::monostate{};
    return false;
  }
  state_ = ClientState::Joining;
  return true;
}

// The node that got the request does not hold the room (or places new rooms elsewhere): the client moves to
// the named node and asks there.
void RoomClient::handle(Redirect& m) {
  constexpr int kMaxRedirects = 3;
  if (state_ != ClientState::Joining || std::holds_alternative<std::monostate>(request_)) return;
  // Three redirects are followed; a fourth ends the request. The limit is tested first, so
  // retarget() is not called once it is reached. The failure is turned into a local JoinFailed and
  // takes the same path as one from the server.
  if (redirects_ >= kMaxRedirects || !transport_->retarget(m.host, uint16_t(m.port))) {
    log_->warn("redirect to {}:{} not followed", m.host, m.port);
    JoinError code = m.request == RequestKind::JoinRandom ? JoinError::NoMatchFound
                     : m.request == RequestKind::Create   ? JoinError::ServerFull
                                                          : JoinError::RoomNotFound;
    JoinFailed failed{m.request, code, joinErrorText(code)};
    return handle(failed);
  }
  ++redirects_;
  log_->info("request for room '{}' moves to {}:{}", m.room, m.host, m.port);
  if (auto* create = std::get_if<CreateRoom>(&request_)) create->placed = true;
  transport_->close();
  transportUp_ = false;
  // Makes the next Welcome repeat the request and puts service()'s redirect time-out in force. The
  // state remains Joining, so the game sees no disconnect.
  redirecting_ = true;
  connectStarted_ = now_;
  lastHeard_ = now_;
  incoming_.clear();  // the rest came from the node being left
  transport_->open();
}

// The room data stays until LeftRoom arrives, where it is cleared and the listeners are told.
bool RoomClient::leaveRoom() {
  if (state_ != ClientState::InRoom) return false;
  // Everything queued before this goes out first: the transport keeps order on the reliable channel.
  if (!send(LeaveRoom{})) return false;
  state_ = ClientState::Leaving;
  return true;
}

// Each setter marks one flag and value pair as changed and the other as not, so the two do not
// overwrite each other. room_ is updated only when RoomFlagsChanged comes back.
bool RoomClient::setRoomOpen(bool open) { return inRoom() && send(SetRoomFlags{true, open, false, true}); }
bool RoomClient::setRoomVisible(bool visible) { return inRoom() && send(SetRoomFlags{false, true, true, visible}); }
// An empty change returns false and sends nothing. The local copy changes when the server's
// RoomPropsChanged arrives.
bool RoomClient::setRoomProperties(const Properties& changed) {
  return inRoom() && !changed.empty() && send(SetRoomProps{changed});
}

// ---- players ---------------------------------------------------------------------------------------------

std::vector<PlayerView> RoomClient::players() const {
  std::vector<PlayerView> out;
  if (!inRoom()) return out;
  for (const auto& [actor, p] : players_) out.push_back(p);
  return out;
}

// The pointer leads into players_ and is invalid once that player leaves or the room is cleared,
// so it should not be kept across service() calls.
const PlayerView* RoomClient::player(int actorNumber) const {
  if (!inRoom()) return nullptr;
  auto it = players_.find(actorNumber);
  return it == players_.end() ? nullptr : &it->second;
}

bool RoomClient::setLocalPlayerProperties(const Properties& changed) {
  return inRoom() && !changed.empty() && send(SetPlayerProps{localActor_, changed});
}

// The new master must be another player in the room. masterActor_ does not change here but when
// MasterChanged arrives.
bool RoomClient::setMasterClient(int actorNumber) {
  if (!isMasterClient() || !players_.count(actorNumber) || actorNumber == localActor_) return false;
  return send(SetMaster{actorNumber});
}

// ---- objects ---------------------------------------------------------------------------------------------

int RoomClient::createObject(const std::string& resource, Vec3 position, Vec3 rotation, const ValueList& data) {
  if (!inRoom()) return 0;
  // View ids are allocated here, from the actor's own range, so the object exists locally at once.
  int viewId = 0;
  for (int tries = 0; tries < int(kViewsPerActor) - 1 && viewId == 0; ++tries) {
    // Example: if kViewsPerActor were 1000, actor 2 would get 2001 to 2999 and then start again at
    // 2001. Ids still in use are skipped, and the loop tries each index at most once.
    int candidate = localActor_ * int(kViewsPerActor) + nextObjectIndex_;
    nextObjectIndex_ = nextObjectIndex_ % int(kViewsPerActor - 1) + 1;
    if (!objects_.count(candidate)) viewId = candidate;
  }
  if (viewId == 0) {
    log_->warn("no free view id left for actor {}", localActor_);
    return 0;
  }
  // Sent before it is stored, so a refused message leaves no object that exists only here.
  if (!send(CreateObject{viewId, resource, position, rotation, data})) return 0;
  NetObject& o = objects_[viewId];
  o = NetObject{viewId, localActor_, resource, position, rotation, data};
  NetObject copy = o;
  notify([&](NetworkListener& l) { l.onObjectCreated(copy); });
  return viewId;
}

bool RoomClient::destroyObject(int viewId) {
  auto it = objects_.find(viewId);
  if (!inRoom() || it == objects_.end()) return false;
  // A player may destroy their own objects, the master client anyone's.
  if (it->second.owner != localActor_ && !isMasterClient()) return false;
  if (!send(DestroyObject{viewId})) return false;
  // Removed at once, without waiting for the server, so onObjectDestroyed runs before this call
  // returns.
  removeObject(viewId);
  return true;
}

bool RoomClient::destroyPlayerObjects(int actorNumber) {
  if (!inRoom() || (actorNumber != localActor_ && !isMasterClient())) return false;
  if (!send(DestroyPlayerObjects{actorNumber})) return false;
  removeObjectsOf(actorNumber);
  return true;
}

bool RoomClient::destroyAllObjects() {
  if (!isMasterClient() || !send(DestroyAllObjects{})) return false;
  removeObjectsOf(0);
  return true;
}

// The check against 0 matters: ownerOf() gives 0 for an unknown id and localActor_ is 0 outside a
// room, so comparing alone would call an unknown object one's own.
bool RoomClient::isMine(int viewId) const { return ownerOf(viewId) == localActor_ && localActor_ != 0; }

int RoomClient::ownerOf(int viewId) const {
  auto it = objects_.find(viewId);
  return it == objects_.end() ? 0 : it->second.owner;
}

// Points into objects_, so it is valid only until the object is removed or the room is cleared.
const NetObject* RoomClient::object(int viewId) const {
  auto it = objects_.find(viewId);
  return it == objects_.end() ? nullptr : &it->second;
}

// ---- remote calls, streams, scenes -----------------------------------------------------------------------

bool RoomClient::rpc(int viewId, const std::string& method, RpcTarget target, const ValueList& args) {
  // RpcTarget::Player needs an actor number, which this call lacks; rpcToPlayer() is the way to
  // send to one player.
  if (!inRoom() || target == RpcTarget::Player) return false;
  if (!send(Rpc{viewId, method, target, 0, args})) return false;
  // All and AllBuffered run here before the call returns; the others run when the server delivers them.
  if (target == RpcTarget::All || target == RpcTarget::AllBuffered) {
    RpcCall call{viewId, method, args, localActor_, serverTime(), isMasterClient()};
    notify([&](NetworkListener& l) { l.onRpc(call); });
  }
  return true;
}

bool RoomClient::rpcToPlayer(int viewId, const std::string& method, int actorNumber, const ValueList& args) {
  if (!inRoom() || actorNumber <= 0) return false;
  return send(Rpc{viewId, method, RpcTarget::Player, actorNumber, args});
}

bool RoomClient::sendStream(int viewId, const ValueList& values) {
  if (!inRoom() || !isMine(viewId)) return false;
  // Each object has its own encoder, made on its first state and kept between calls, because
  // encode() decides from earlier states whether there is anything to send.
  auto encoder = encoders_.try_emplace(viewId, def_.keyframeInterval).first;
  std::optional<Bytes> state = encoder->second.encode(values, now_);
  if (!state) return true;  // the others hold this state already
  if (state->size() > size_t(kMaxStateBytes)) {
    log_->warn("state of view {} is {} bytes, over the limit of {}; not sent", viewId, state->size(), kMaxStateBytes);
    encoders_.erase(encoder);  // the next state starts afresh with a keyframe
    return false;
  }
  return send(Stream{viewId, std::move(*state)});
}

bool RoomClient::requestVoiceToken() {
  if (!inRoom()) return false;
  return send(VoiceTokenRequest{});
}

// Sends only. onSceneLoadRequested comes from the SceneLoad and JoinedRoom handlers, and there
// only if automaticallySyncScene is set.
bool RoomClient::loadScene(const std::string& scene) {
  if (!isMasterClient()) return false;
  return send(LoadScene{scene});
}

}  // namespace kop::net
