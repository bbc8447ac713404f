// ENet client transport and ENet-hosted RoomService.
#include "net/service/enet_transport.h"

#include <enet/enet.h>
#include <spdlog/spdlog.h>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "net/service/socket_drops.h"

namespace kop::net {
namespace {

constexpr size_t kChannels = 2;

enet_uint32 packetFlags(wire::Channel channel) {
  return channel == wire::Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;  // 0 = unreliable, sequenced
}

// Channel ids on the wire are the enum's values; an id other than 1 is read as reliable.
wire::Channel channelOf(enet_uint8 id) { return id == 1 ? wire::Channel::Unreliable : wire::Channel::Reliable; }

bool setAddress(ENetAddress& address, const std::string& host, uint16_t port) {
  address.port = port;
  if (host.empty() || host == "0.0.0.0") {
    address.host = ENET_HOST_ANY;
    return true;
  }
  return enet_address_set_host(&address, host.c_str()) == 0;
}

// The disconnect data of an ENet disconnect carries our cause, plus one so 0 means "none given".
enet_uint32 causeData(DisconnectCause cause) { return enet_uint32(cause) + 1; }
DisconnectCause causeFromData(enet_uint32 data) {
  // Zero is tested first because `data - 1` would wrap around. A cause numbered after
  // ServerShutdown would arrive as None, so this bound has to follow the enum if it grows.
  if (data == 0 || data - 1 > enet_uint32(DisconnectCause::ServerShutdown)) return DisconnectCause::None;
  return DisconnectCause(data - 1);
}

}  // namespace

bool ensureEnetInitialised() {
  // Initialisation is tried once per process, from whichever thread comes first; later calls get
  // that same result, even a failure.
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  return ok;
}

// An override of 0 means "derive it". With a serverTimeout of 10 s and no overrides this gives
// 10000 and 20000 ms; with only timeoutMinMs set to 3000 it gives 3000 and 6000.
PeerTimeouts peerTimeouts(const EnetServerDef& def) {
  const auto fromService = uint32_t(std::lround(def.service.serverTimeout * 1000));
  const uint32_t minMs = def.timeoutMinMs ? def.timeoutMinMs : fromService;
  return {minMs, def.timeoutMaxMs ? def.timeoutMaxMs : 2 * minMs};
}

// The waiting-data cap is eight full messages but at least 64 KB: a limit of 1000 bytes gives
// 65536 rather than 8000, and one of 16384 gives 131072.
void limitIncoming(ENetHost* host, size_t maxMessageBytes) {
  // ENet applies this to both directions, so sending a larger packet is refused too.
  host->maximumPacketSize = maxMessageBytes;
  // Over this ENet stops acknowledging the peer's reliable data, so a burst is sent again later, not lost.
  host->maximumWaitingData = std::max<size_t>(8 * maxMessageBytes, 64 * 1024);
}

// ENet drops unreliable packets at the sender once its throttle falls, which it does as round
// trips get worse. A deceleration of 0 keeps the throttle from falling. The call also passes the
// setting on to the other end.
void keepUnreliableFlowing(ENetPeer* peer) {
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

// ---- client ----------------------------------------------------------------------------------------------

EnetClientTransport::EnetClientTransport(EnetClientDef def) : def_(std::move(def)) {}

EnetClientTransport::~EnetClientTransport() {
  // Has to come before the host is destroyed, since the goodbye is sent through it. It can take up
  // to 200 ms.
  close();
  if (host_) enet_host_destroy(host_);
}

// Only starts the connection; the outcome arrives through poll() as a Connected or Closed event.
// Failures in here are queued as Closed events too, so a caller has one place to look.
void EnetClientTransport::open() {
  close();
  // Events left over from the previous connection must not be taken for the new one's.
  events_.clear();
  auto fail = [&](const char* why) {
    spdlog::warn("cannot connect to {}:{}: {}", def_.host, def_.port, why);
    events_.push_back({TransportEvent::Kind::Closed, wire::Channel::Reliable, {}, DisconnectCause::ConnectFailed});
  };
  if (!ensureEnetInitialised()) return fail("ENet did not initialise");
  // The host is kept from one open to the next. It has a single peer slot, which close() has freed
  // by now, and no bandwidth limits.
  if (!host_) host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (!host_) return fail("no client host");
  ENetAddress address{};
  if (!setAddress(address, def_.host, def_.port)) return fail("unknown host");
  peer_ = enet_host_connect(host_, &address, kChannels, 0);
  if (!peer_) return fail("no free peer");
  // The 0 keeps ENet's default for the retry limit; only the two time bounds are ours.
  enet_peer_timeout(peer_, 0, def_.timeoutMinMs, def_.timeoutMaxMs);
  connected_ = false;
  openedAt_ = std::chrono::steady_clock::now();
}

// Takes effect at the next open(). An empty host keeps the current one, for a move to another port
// of the same server.
bool EnetClientTransport::retarget(const std::string& host, uint16_t port) {
  if (!host.empty()) def_.host = host;
  def_.port = port;
  return true;
}

void EnetClientTransport::send(wire::Channel channel, wire::Bytes bytes) {
  // Messages sent before the Connected event are dropped, not queued.
  if (!peer_ || !connected_) return;
  enet_uint32 flags = packetFlags(channel);
  // Unsequenced packets may arrive out of order; without the flag ENet discards those overtaken by
  // a newer one.
  if (def_.unsequencedUnreliable && channel == wire::Channel::Unreliable) flags |= ENET_PACKET_FLAG_UNSEQUENCED;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
  // ENet owns the packet only once a send succeeds.
  if (enet_peer_send(peer_, enet_uint8(channel), packet) != 0) enet_packet_destroy(packet);
}

// Queues no Closed event, since the caller asked for the close itself.
void EnetClientTransport::close() {
  if (!peer_) return;
  if (connected_) {
    // Let queued messages go out first, then say goodbye; give the goodbye a moment to leave.
    enet_peer_disconnect_later(peer_, causeData(DisconnectCause::DisconnectByClientLogic));
    ENetEvent event;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until && enet_host_service(host_, &event, 10) >= 0) {
      // Data that arrives during the goodbye is thrown away, but its packet still has to be freed.
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) break;
    }
  }
  // Frees the slot at once without telling the server, which also covers an attempt that never
  // connected.
  enet_peer_reset(peer_);
  peer_ = nullptr;
  connected_ = false;
}

void EnetClientTransport::pump() {
  ENetEvent event;
  // A wait of 0 keeps this from blocking; the loop takes whatever has arrived.
  while (host_ && peer_ && enet_host_service(host_, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        connected_ = true;
        if (def_.throttleOff) keepUnreliableFlowing(event.peer);
        events_.push_back({TransportEvent::Kind::Connected, wire::Channel::Reliable, {}, DisconnectCause::None});
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        TransportEvent e{TransportEvent::Kind::Data, channelOf(event.channelID),
                         wire::Bytes(event.packet->data, event.packet->data + event.packet->dataLength),
                         DisconnectCause::None};
        enet_packet_destroy(event.packet);
        events_.push_back(std::move(e));
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        // A disconnect without our data is ENet giving up on a silent server (or on connecting).
        DisconnectCause cause = causeFromData(event.data);
        if (cause == DisconnectCause::None)
          cause = connected_ ? DisconnectCause::ClientTimeout : DisconnectCause::ConnectFailed;
        events_.push_back({TransportEvent::Kind::Closed, wire::Channel::Reliable, {}, cause});
        // ENet has reset the peer by the time it reports this event, so only the pointer is
        // dropped.
        peer_ = nullptr;
        connected_ = false;
        return;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  // Our own limit on connecting, which can run out before ENet gives up.
  if (host_ && peer_ && !connected_ &&
      std::chrono::steady_clock::now() - openedAt_ > std::chrono::milliseconds(def_.connectTimeoutMs)) {
    enet_peer_reset(peer_);
    peer_ = nullptr;
    events_.push_back({TransportEvent::Kind::Closed, wire::Channel::Reliable, {}, DisconnectCause::ConnectFailed});
  }
  // Sends what was queued since the last pump now, rather than at the next one.
  if (host_) enet_host_flush(host_);
}

// Hands out one event per call and touches the network only when the queue is empty. Callers
// should loop until it returns false: queued sends normally leave in the pump that follows the
// last event.
bool EnetClientTransport::poll(TransportEvent& out) {
  if (events_.empty()) pump();
  if (events_.empty()) return false;
  out = std::move(events_.front());
  events_.pop_front();
  return true;
}

// Counts from the creation of the host, so the figures run on across reconnects.
EnetClientTransport::WireTotals EnetClientTransport::wireTotals() const {
  if (!host_) return {};
  return {host_->totalReceivedPackets, host_->totalReceivedData, host_->totalSentPackets, host_->totalSentData};
}

int EnetClientTransport::socketHandle() const { return host_ ? int(host_->socket) : -1; }

// ---- server ----------------------------------------------------------------------------------------------

EnetServer::EnetServer(EnetServerDef def) : def_(std::move(def)) {
  log_ = def_.logger ? def_.logger : spdlog::default_logger();
  ServerSink& sink = *this;
  service_ = std::make_unique<RoomService>(def_.service, sink, log_);
}

// Peers get no goodbye from here; that takes a call to shutdown() first.
EnetServer::~EnetServer() {
  if (host_) enet_host_destroy(host_);
}

double EnetServer::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool EnetServer::start() {
  if (!ensureEnetInitialised()) {
    log_->error("ENet did not initialise");
    return false;
  }
  ENetAddress address{};
  if (!setAddress(address, def_.host, def_.port)) {
    log_->error("cannot resolve listen address {}", def_.host);
    return false;
  }
  // ENet refuses to create a host with more peers than its protocol can number; a setting of 0
  // becomes 1.
  size_t maxPeers = std::clamp<size_t>(def_.maxPeers, 1, ENET_PROTOCOL_MAXIMUM_PEER_ID);
  host_ = enet_host_create(&address, maxPeers, kChannels, 0, 0);
  if (!host_) {
    log_->error("cannot listen on {}:{} (UDP)", def_.host, def_.port);
    return false;
  }
  limitIncoming(host_, def_.service.maxMessageBytes);
  if (def_.socketReceiveBytes > 0) enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, def_.socketReceiveBytes);
  int granted = 0;
  // The system may grant a different size from the one asked for, so the log shows the value read
  // back.
  enet_socket_get_option(host_->socket, ENET_SOCKOPT_RCVBUF, &granted);
  // Peer ids start at 1, so 100 peers need indices up to 100; entry 0 stays null and stands for
  // "no peer".
  peers_.assign(maxPeers + 1, nullptr);
  port_ = host_->address.port;
  log_->info("room service listening on {}:{} (UDP), up to {} peers, receive buffer {} KB", def_.host, port_, maxPeers,
             granted / 1024);
  return true;
}

ENetPeer* EnetServer::peerOf(PeerId id) const { return id < peers_.size() ? peers_[id] : nullptr; }

// ENet counts a reference for each queued send and frees the packet when the last one is done, so
// we free it only if no send took it. This must run before ENet next gets to send, because after
// that the pointer may refer to a freed packet.
void EnetServer::forgetSharedPacket() {
  if (shared_.packet && shared_.packet->referenceCount == 0) enet_packet_destroy(shared_.packet);
  shared_ = {};
}

void EnetServer::poll(uint32_t waitMs) {
  if (!host_) return;
  // A pending flush shortens the wait. With 3.2 ms left it becomes 4 ms: rounding down would wake
  // the loop just before the flush is due.
  if (service_->hasPendingStreams()) {
    double due = service_->nextFlushAt() - now();
    waitMs = std::min<uint32_t>(waitMs, due <= 0 ? 0 : uint32_t(std::ceil(due * 1000)));
  }
  ENetEvent event;
  // Only this call reads the socket and may wait; enet_host_check_events below hands out what is
  // already queued, so the loop ends and tick() gets its turn.
  int got = enet_host_service(host_, &event, waitMs);
  while (got > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        // The id is the peer's slot plus one, so slot 3 becomes id 4. A later client in the same
        // slot gets the same id.
        PeerId id = PeerId(event.peer - host_->peers) + 1;
        event.peer->data = reinterpret_cast<void*>(uintptr_t(id));
        enet_peer_timeout(event.peer, 0, peerTimeouts(def_).minMs, peerTimeouts(def_).maxMs);
        keepUnreliableFlowing(event.peer);
        // Must be set before peerConnected, so that a send the service makes from there finds the
        // peer.
        peers_[id] = event.peer;
        char ip[64] = "?";
        enet_address_get_host_ip(&event.peer->address, ip, sizeof ip);
        log_->info("peer {} connected from {}:{}", id, ip, event.peer->address.port);
        service_->peerConnected(id, now());
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        PeerId id = PeerId(reinterpret_cast<uintptr_t>(event.peer->data));
        // After close() the peer's data is null, which reads as id 0 and finds a null entry, so
        // late messages from a closed peer are dropped.
        if (peerOf(id) == event.peer)
          service_->messageIn(id, std::span<const uint8_t>(event.packet->data, event.packet->dataLength),
                              channelOf(event.channelID), now());
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        PeerId id = PeerId(reinterpret_cast<uintptr_t>(event.peer->data));
        event.peer->data = nullptr;
        // Fails for a peer we closed ourselves, so the service does not hear of that one again.
        if (peerOf(id) == event.peer) {
          peers_[id] = nullptr;
          // Our data means the client said goodbye; none means ENet stopped hearing it.
          DisconnectCause cause =
              event.data ? DisconnectCause::DisconnectByClientLogic : DisconnectCause::ServerTimeout;
          service_->peerGone(id, cause, now());
        }
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    forgetSharedPacket();
    got = enet_host_check_events(host_, &event);
  }
  service_->tick(now());
  // Has to come before the flush, which may free unreliable packets as soon as they are sent.
  forgetSharedPacket();
  enet_host_flush(host_);
  // ENet's counters are 32 bits wide, so they are moved into our totals and zeroed on every poll.
  datagramsOut_ += std::exchange(host_->totalSentPackets, 0);
  datagramsIn_ += std::exchange(host_->totalReceivedPackets, 0);
  wireBytesOut_ += std::exchange(host_->totalSentData, 0);
  wireBytesIn_ += std::exchange(host_->totalReceivedData, 0);
}

void EnetServer::run(const std::atomic<bool>& stop) {
  auto nextStats = std::chrono::steady_clock::now() + std::chrono::duration<double>(def_.statsInterval);
  while (!stop.load()) {
    // The short wait bounds how long an idle server takes to notice `stop`.
    poll(5);
    if (std::chrono::steady_clock::now() >= nextStats) {
      logStats();
      // Counted from the previous deadline rather than from now, so the time spent in polls does
      // not make the interval drift.
      nextStats += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(def_.statsInterval));
    }
  }
  shutdown();
}

int EnetServer::socketHandle() const { return host_ ? int(host_->socket) : -1; }

EnetServerStats EnetServer::stats() const {
  EnetServerStats s;
  s.service = service_->counters();
  s.peers = service_->peerCount();
  s.rooms = service_->roomCount();
  if (host_) {
    // Adds what ENet has counted since the last poll moved its counters over.
    s.datagramsOut = datagramsOut_ + host_->totalSentPackets;
    s.datagramsIn = datagramsIn_ + host_->totalReceivedPackets;
    s.wireBytesOut = wireBytesOut_ + host_->totalSentData;
    s.wireBytesIn = wireBytesIn_ + host_->totalReceivedData;
    s.socketDrops = udpSocketDrops(int(host_->socket));
  }
  return s;
}

void EnetServer::logStats() {
  EnetServerStats s = stats();
  std::string causes;
  for (size_t i = 1; i < s.service.disconnects.size(); ++i)
    if (s.service.disconnects[i])
      causes += fmt::format(" {}={}", disconnectCauseName(DisconnectCause(i)), s.service.disconnects[i]);
  log_->info(
      "totals: peers {} rooms {} | in {} msgs {} B | out {} msgs {} B, {} states in {} batches | datagrams out {} "
      "in {} | socket drops {} | disconnects{}",
      s.peers, s.rooms, s.service.messagesIn, s.service.bytesIn, s.service.messagesOut, s.service.bytesOut,
      s.service.statesOut, s.service.batchesOut, s.datagramsOut, s.datagramsIn,
      s.socketDrops ? std::to_string(*s.socketDrops) : std::string("?"), causes.empty() ? " none" : causes);
}

// The service queues its closes first, then ENet is run for the full 300 ms unless it reports an
// error. The socket stays open until the destructor.
void EnetServer::shutdown() {
  if (!host_) return;
  service_->shutdown(now());
  forgetSharedPacket();
  // Give the goodbyes a moment to leave.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  ENetEvent event;
  while (std::chrono::steady_clock::now() < until && enet_host_service(host_, &event, 10) >= 0) {
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
  }
  log_->info("room service stopped");
}

void EnetServer::send(PeerId peer, wire::Channel channel, const SharedBytes& bytes) {
  // Ids from otherFirst_ up belong to the other sink: with otherFirst_ at 1000, peer 1200 is
  // passed on and peer 7 is handled here. sendCopy and close split them the same way.
  if (other_ && peer >= otherFirst_) return other_->send(peer, channel, bytes);
  ENetPeer* p = peerOf(peer);
  if (!p) return;
  // Sending the same bytes on the same channel to many peers builds one ENet packet and queues it
  // for each of them.
  if (shared_.bytes != bytes || shared_.channel != channel) {
    forgetSharedPacket();
    shared_.packet = enet_packet_create(bytes->data(), bytes->size(), packetFlags(channel));
    if (!shared_.packet) return;
    shared_.bytes = bytes;
    shared_.channel = channel;
  }
  enet_peer_send(p, enet_uint8(channel), shared_.packet);  // a refused send leaves the count as it was
}

void EnetServer::sendCopy(PeerId peer, wire::Channel channel, std::span<const uint8_t> bytes) {
  if (other_ && peer >= otherFirst_) return other_->sendCopy(peer, channel, bytes);
  ENetPeer* p = peerOf(peer);
  if (!p) return;
  // ENet copies the bytes into the packet, so the span need not outlive this call.
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), packetFlags(channel));
  if (packet && enet_peer_send(p, enet_uint8(channel), packet) != 0) enet_packet_destroy(packet);
}

void EnetServer::close(PeerId peer, DisconnectCause cause) {
  if (other_ && peer >= otherFirst_) return other_->close(peer, cause);
  ENetPeer* p = peerOf(peer);
  if (!p) return;
  p->data = nullptr;  // the service has forgotten it; its disconnect event is not reported
  // Messages already queued still go out before the disconnect, while clearing the entry below
  // makes later sends to this id do nothing.
  enet_peer_disconnect_later(p, causeData(cause));
  peers_[peer] = nullptr;
}

}  // namespace kop::net
