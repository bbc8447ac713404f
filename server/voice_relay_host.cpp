#include "voice_relay_host.h"

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "net/service/enet_transport.h"

namespace kop::server {

namespace {
constexpr size_t kChannels = 2;
constexpr int kMaxEventsPerPoll = 2048;  // some 2 ms of work; 40 ms of 100 rooms of 10 talkers
}  // namespace

VoiceRelayHost::VoiceRelayHost(VoiceRelayHostDef def, std::shared_ptr<const net::VoiceTokenSigner> tokens)
    : def_(std::move(def)),
      tokens_(std::move(tokens)),
      log_(def_.logger ? def_.logger : spdlog::default_logger()),
      relay_(*tokens_, *this, def_.relay, log_) {}

VoiceRelayHost::~VoiceRelayHost() {
  if (host_) enet_host_destroy(host_);
}

bool VoiceRelayHost::start() {
  if (!net::ensureEnetInitialised()) {
    log_->error("voice relay: ENet did not initialise");
    return false;
  }
  ENetAddress address{};
  address.port = def_.port;
  if (def_.host.empty() || def_.host == "0.0.0.0")
    address.host = ENET_HOST_ANY;
  else if (enet_address_set_host(&address, def_.host.c_str()) != 0) {
    log_->error("voice relay: unknown host {}", def_.host);
    return false;
  }
  host_ = enet_host_create(&address, def_.maxPeers, kChannels, 0, 0);
  if (!host_) {
    log_->error("voice relay: cannot listen on {}:{} (port in use?)", def_.host, def_.port);
    return false;
  }
  if (def_.socketReceiveBytes > 0) enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, def_.socketReceiveBytes);
  port_ = host_->address.port;
  peers_.assign(def_.maxPeers + 1, nullptr);
  log_->info("voice relay listening on {}:{}", def_.host, port_);
  return true;
}

double VoiceRelayHost::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void VoiceRelayHost::handle(const ENetEvent& event) {
  net::PeerId id = net::PeerId(event.peer - host_->peers) + 1;
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
      // ENet would drop unreliable packets whenever the round trip jitters; speech has its own concealment
      // for losses, and a relay that thins frames out on a jittery link makes it sound worse, not better.
      enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
      peers_[id] = event.peer;
      relay_.peerConnected(id);
      break;
    case ENET_EVENT_TYPE_RECEIVE:
      if (peers_[id] == event.peer)
        relay_.messageIn(id, std::span<const uint8_t>(event.packet->data, event.packet->dataLength), now());
      enet_packet_destroy(event.packet);
      break;
    case ENET_EVENT_TYPE_DISCONNECT:
      if (peers_[id] == event.peer) {
        peers_[id] = nullptr;
        relay_.peerGone(id);
      }
      break;
    case ENET_EVENT_TYPE_NONE:
      break;
  }
}

int VoiceRelayHost::drain(uint32_t waitMs) {
  ENetEvent event;
  if (enet_host_service(host_, &event, waitMs) <= 0) return 0;
  // Bounded, so a flood faster than the relay still lets the batches, the figures and the stop flag through;
  // what is left waits in ENet's queue or the socket for the next turn. The bound is checked before ENet is
  // asked again: an event taken from it must be handled, or its packet and its peer are lost.
  // Servicing again (not only dispatching) reads the socket again once the events are used up: a wake takes
  // every datagram that waited, not one read's worth.
  int handled = 0;
  do {
    handle(event);
    ++handled;
  } while (handled < kMaxEventsPerPoll && enet_host_service(host_, &event, 0) > 0);
  return handled;
}

void VoiceRelayHost::publish() {
  enet_host_flush(host_);
  std::lock_guard lock(statsMutex_);
  published_ = relay_.stats();
}

void VoiceRelayHost::poll(uint32_t waitMs) {
  if (!host_) return;
  // No longer than until the next batches are due: a frame's wait for company is bounded by the relay.
  const double untilBatch = relay_.untilNextBatch(now());
  waitMs = std::min(waitMs, uint32_t(std::ceil(untilBatch * 1000)));
  drain(waitMs);
  relay_.tick(now());
  publish();
}

VoiceRelayStats VoiceRelayHost::stats() const {
  std::lock_guard lock(statsMutex_);
  return published_;
}

void VoiceRelayHost::run(const std::atomic<bool>& stop) {
  using Clock = std::chrono::steady_clock;
  auto nextStats = Clock::now() + std::chrono::duration<double>(def_.statsInterval);
  auto logStats = [&] {
    if (Clock::now() < nextStats) return;
    log_->info("{}", relay_.statsLine());
    nextStats += std::chrono::duration<double>(def_.statsInterval);
  };
  if (host_ && def_.drainByTick && def_.relay.batchSeconds > 0) {
    runByTick(stop, logStats);
  } else {
    while (!stop.load()) {
      poll(5);
      logStats();
    }
  }
  if (!host_) return;
  log_->info("{}", relay_.statsLine());  // the totals of the whole run, also when it was shorter than a period
  for (auto* peer : peers_)
    if (peer) enet_peer_disconnect(peer, 0);
  enet_host_flush(host_);
}

// A listener's frames wait for the tick anyway, so the thread need not wake for each datagram: it sleeps to
// the next tick, takes everything the socket holds, and sends every listener's batch. Joins and leaves are
// answered at the same tick. Should more arrive in a tick than the socket's buffer holds, the socket is read
// at shorter intervals in between (the batches still leave once a tick), and back at one read a tick once
// the rate falls again.
void VoiceRelayHost::runByTick(const std::atomic<bool>& stop, const std::function<void()>& logStats) {
  using Clock = std::chrono::steady_clock;
  const auto tick = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(def_.relay.batchSeconds));
  const auto shortest = std::min<Clock::duration>(tick, std::chrono::milliseconds(1));
  const int fits = queuedDatagramsFit();
  auto interval = tick;
  auto nextTick = Clock::now() + tick;
  auto nextRead = nextTick;
  while (!stop.load()) {
    std::this_thread::sleep_until(std::min(nextRead, nextTick));
    interval = nextReadInterval(interval, drain(0), fits, tick, shortest);
    const auto t = Clock::now();
    nextRead = t + interval;
    if (t >= nextTick) {
      relay_.sendWaiting();
      nextTick += tick;
      if (nextTick <= t) nextTick = t + tick;  // fell behind: no burst of ticks to catch up
    }
    publish();
    logStats();
  }
}

std::chrono::steady_clock::duration nextReadInterval(std::chrono::steady_clock::duration current, int read, int fits,
                                                     std::chrono::steady_clock::duration tick,
                                                     std::chrono::steady_clock::duration shortest) {
  if (read > fits / 4) return std::max(shortest, current / 2);
  if (read < fits / 16) return std::min(tick, current * 2);
  return current;
}

int VoiceRelayHost::queuedDatagramsFit() const {
  int bytes = 0;
  socklen_t size = sizeof bytes;
  if (getsockopt(host_->socket, SOL_SOCKET, SO_RCVBUF, &bytes, &size) != 0 || bytes <= 0) bytes = 212992;
  // The kernel charges a small datagram about a kilobyte of the buffer (its payload and its bookkeeping).
  return std::max(64, bytes / 1024);
}

void VoiceRelayHost::send(net::PeerId peer, net::wire::Channel channel, const net::SharedBytes& bytes) {
  if (peer >= peers_.size() || !peers_[peer]) return;
  const bool reliable = channel == net::wire::Channel::Reliable;
  // Audio unsequenced: the jitter buffer orders frames by their own numbers, so ENet need not keep order.
  ENetPacket* packet = enet_packet_create(bytes->data(), bytes->size(),
                                          reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
  if (enet_peer_send(peers_[peer], reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
}

void VoiceRelayHost::close(net::PeerId peer, net::DisconnectCause) {
  if (peer >= peers_.size() || !peers_[peer]) return;
  enet_peer_disconnect_later(peers_[peer], 0);
  peers_[peer] = nullptr;
  relay_.peerGone(peer);
}

}  // namespace kop::server
