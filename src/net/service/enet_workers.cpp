// Worker threads for the room service: one ENet host each on a shared port, one RoomService behind a lock.
#include "net/service/enet_workers.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "net/service/socket_drops.h"

namespace kop::net {
namespace {

constexpr size_t kChannels = 2;
enet_uint32 packetFlags(wire::Channel c) { return c == wire::Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0; }
wire::Channel channelOf(enet_uint8 id) { return id == 1 ? wire::Channel::Unreliable : wire::Channel::Reliable; }
enet_uint32 causeData(DisconnectCause cause) { return enet_uint32(cause) + 1; }

// What one of a worker's peers did, in the order ENet told it: handed to the service under one lock per turn.
struct Incoming {
  enum class Kind : uint8_t { Connected, Data, Gone } kind = Kind::Data;
  PeerId peer = 0;
  ENetPacket* packet = nullptr;  // Data: destroyed once the service has read it
  wire::Channel channel = wire::Channel::Reliable;
  DisconnectCause cause = DisconnectCause::None;
};

// What the service asked to be done to one of a worker's peers, in the order it asked.
struct Outgoing {
  PeerId peer = 0;
  bool close = false;
  wire::Channel channel = wire::Channel::Reliable;
  SharedBytes bytes;
  DisconnectCause cause = DisconnectCause::None;
};

}  // namespace

struct EnetWorkerServer::Worker {
  size_t index = 0;
  ENetHost* host = nullptr;
  std::vector<ENetPeer*> peers;  // by slot; touched by this worker's thread only
  std::mutex queueMutex;
  std::vector<Outgoing> queue, sending;  // filled under the service lock, emptied by the worker
  std::vector<Incoming> incoming;        // this turn's events, kept for its capacity
  int wake = -1;                         // eventfd: another worker queued something for this one
  std::atomic<uint64_t> datagramsOut{0}, datagramsIn{0}, wireBytesOut{0}, wireBytesIn{0};
  std::atomic<size_t> connected{0};
  std::thread thread;
};

// The service's sink: hands each send or close to the worker holding the peer.
class EnetWorkerServer::Router final : public ServerSink {
 public:
  Router(std::vector<std::unique_ptr<Worker>>& workers, size_t slots) : workers_(workers), slots_(slots) {}
  void send(PeerId peer, wire::Channel channel, const SharedBytes& bytes) override {
    push(peer, Outgoing{peer, false, channel, bytes, DisconnectCause::None});
  }
  void sendCopy(PeerId peer, wire::Channel channel, std::span<const uint8_t> bytes) override {
    push(peer, Outgoing{peer, false, channel, std::make_shared<const wire::Bytes>(bytes.begin(), bytes.end()),
                        DisconnectCause::None});
  }
  void close(PeerId peer, DisconnectCause cause) override {
    push(peer, Outgoing{peer, true, wire::Channel::Reliable, nullptr, cause});
  }

 private:
  void push(PeerId peer, Outgoing out) {
    size_t w = (peer - 1) / slots_;
    if (peer == 0 || w >= workers_.size()) return;
    Worker& to = *workers_[w];
    bool first;
    {
      std::lock_guard lock(to.queueMutex);
      first = to.queue.empty();
      to.queue.push_back(std::move(out));
    }
    if (first && to.wake >= 0) {
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(to.wake, &one, sizeof one);
    }
  }
  std::vector<std::unique_ptr<Worker>>& workers_;
  size_t slots_;
};

EnetWorkerServer::EnetWorkerServer(EnetServerDef def, int workers) : def_(std::move(def)) {
  log_ = def_.logger ? def_.logger : spdlog::default_logger();
  // ENet walks every slot of a host on each turn, so a worker gets its share of maxPeers (twice it, as the
  // kernel's spread is uneven), not all of it.
  workers = std::max(1, workers);
  size_t share = (def_.maxPeers * 2 + size_t(workers) - 1) / size_t(workers);
  slotsPerWorker_ = std::clamp<size_t>(std::min(share, def_.maxPeers), 1, ENET_PROTOCOL_MAXIMUM_PEER_ID);
  for (int i = 0; i < workers; ++i) {
    workers_.push_back(std::make_unique<Worker>());
    workers_.back()->index = size_t(i);
  }
  router_ = std::make_unique<Router>(workers_, slotsPerWorker_);
  service_ = std::make_unique<RoomService>(def_.service, *router_, log_);
}

EnetWorkerServer::~EnetWorkerServer() {
  for (auto& w : workers_) {
    if (w->host) enet_host_destroy(w->host);
    if (w->wake >= 0) ::close(w->wake);
  }
}

double EnetWorkerServer::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool EnetWorkerServer::start() {
  if (!ensureEnetInitialised()) {
    log_->error("ENet did not initialise");
    return false;
  }
  ENetAddress address{};
  address.port = def_.port;
  if (def_.host.empty() || def_.host == "0.0.0.0") {
    address.host = ENET_HOST_ANY;
  } else if (enet_address_set_host(&address, def_.host.c_str()) != 0) {
    log_->error("cannot resolve listen address {}", def_.host);
    return false;
  }
  for (auto& w : workers_) {
    // Created unbound, so SO_REUSEPORT can be set before the bind; the first bind settles a port of 0.
    w->host = enet_host_create(nullptr, slotsPerWorker_, kChannels, 0, 0);
    if (!w->host) return log_->error("cannot create an ENet host"), false;
    limitIncoming(w->host, def_.service.maxMessageBytes);
    int on = 1;
    setsockopt(w->host->socket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    address.port = port_ ? port_ : def_.port;
    if (enet_socket_bind(w->host->socket, &address) != 0) {
      log_->error("cannot listen on {}:{} (UDP)", def_.host, address.port);
      return false;
    }
    enet_socket_get_address(w->host->socket, &w->host->address);
    port_ = w->host->address.port;
    if (def_.socketReceiveBytes > 0)
      enet_socket_set_option(w->host->socket, ENET_SOCKOPT_RCVBUF, def_.socketReceiveBytes);
    w->peers.assign(slotsPerWorker_, nullptr);
    w->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (w->wake < 0) return log_->error("cannot create a worker's wake-up event"), false;
  }
  log_->info("room service listening on {}:{} (UDP), {} workers of up to {} peers", def_.host, port_, workers_.size(),
             slotsPerWorker_);
  return true;
}

void EnetWorkerServer::drain(Worker& w) {
  {
    std::lock_guard lock(w.queueMutex);
    std::swap(w.queue, w.sending);
  }
  // Consecutive sends of one encoding share one ENet packet.
  const wire::Bytes* sharedKey = nullptr;
  wire::Channel sharedChannel = wire::Channel::Reliable;
  ENetPacket* shared = nullptr;
  auto release = [&] {
    if (shared && shared->referenceCount == 0) enet_packet_destroy(shared);
    shared = nullptr;
    sharedKey = nullptr;
  };
  for (Outgoing& out : w.sending) {
    size_t slot = (out.peer - 1) % slotsPerWorker_;
    ENetPeer* p = w.peers[slot];
    if (!p) continue;
    if (out.close) {
      p->data = nullptr;  // the service has forgotten it; its disconnect event is not reported
      enet_peer_disconnect_later(p, causeData(out.cause));
      w.peers[slot] = nullptr;
      w.connected.fetch_sub(1);
      continue;
    }
    if (out.bytes.get() != sharedKey || out.channel != sharedChannel) {
      release();
      shared = enet_packet_create(out.bytes->data(), out.bytes->size(), packetFlags(out.channel));
      if (!shared) continue;
      sharedKey = out.bytes.get();
      sharedChannel = out.channel;
    }
    enet_peer_send(p, enet_uint8(out.channel), shared);
  }
  release();
  w.sending.clear();  // keeps its capacity
}

// One lock for the whole turn's events, not one per datagram: the workers contend far less for the service.
void EnetWorkerServer::handOver(Worker& w) {
  if (w.incoming.empty()) return;
  {
    std::lock_guard lock(serviceMutex_);
    const double t = now();
    for (const Incoming& in : w.incoming) {
      switch (in.kind) {
        case Incoming::Kind::Connected:
          service_->peerConnected(in.peer, t);
          break;
        case Incoming::Kind::Data:
          service_->messageIn(in.peer, std::span<const uint8_t>(in.packet->data, in.packet->dataLength), in.channel,
                              t);
          break;
        case Incoming::Kind::Gone:
          service_->peerGone(in.peer, in.cause, t);
          break;
      }
    }
  }
  for (const Incoming& in : w.incoming)
    if (in.packet) enet_packet_destroy(in.packet);
  w.incoming.clear();
}

void EnetWorkerServer::serve(Worker& w, const std::atomic<bool>& stop) {
  int waitMs = 10;
  while (!stop.load()) {
    // Sleeps until a datagram comes, another worker queues something for this one, or ENet's timers (resends,
    // pings) want a turn; worker 0, which ticks the service, wakes for the stream tick while batches wait.
    pollfd waits[2] = {{int(w.host->socket), POLLIN, 0}, {w.wake, POLLIN, 0}};
    ::poll(waits, 2, waitMs);
    if (waits[1].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(w.wake, &count, sizeof count);
    }
    ENetEvent event;
    int got = enet_host_service(w.host, &event, 0);
    while (got > 0) {
      size_t slot = size_t(event.peer - w.host->peers);
      PeerId id = PeerId(w.index * slotsPerWorker_ + slot + 1);
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
          handOver(w);  // what the slot's previous peer did this turn reaches the service first
          {
            // Anything still queued for the slot's previous peer is not this one's.
            std::lock_guard lock(w.queueMutex);
            std::erase_if(w.queue, [&](const Outgoing& o) { return o.peer == id; });
          }
          event.peer->data = reinterpret_cast<void*>(uintptr_t(id));
          enet_peer_timeout(event.peer, 0, peerTimeouts(def_).minMs, peerTimeouts(def_).maxMs);
          keepUnreliableFlowing(event.peer);
          w.peers[slot] = event.peer;
          w.connected.fetch_add(1);
          w.incoming.push_back({Incoming::Kind::Connected, id});
          break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
          if (event.peer->data && w.peers[slot] == event.peer)
            w.incoming.push_back({Incoming::Kind::Data, id, event.packet, channelOf(event.channelID)});
          else
            enet_packet_destroy(event.packet);
          break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
          bool known = event.peer->data && w.peers[slot] == event.peer;
          event.peer->data = nullptr;
          if (known) {
            w.peers[slot] = nullptr;
            w.connected.fetch_sub(1);
            DisconnectCause cause =
                event.data ? DisconnectCause::DisconnectByClientLogic : DisconnectCause::ServerTimeout;
            w.incoming.push_back({Incoming::Kind::Gone, id, nullptr, wire::Channel::Reliable, cause});
          }
          break;
        }
        case ENET_EVENT_TYPE_NONE:
          break;
      }
      got = enet_host_check_events(w.host, &event);
    }
    handOver(w);
    if (w.index == 0) {
      std::lock_guard lock(serviceMutex_);
      service_->tick(now());
      double due = service_->nextFlushAt() - now();
      waitMs = service_->hasPendingStreams() ? int(std::clamp(std::ceil(due * 1000), 0.0, 10.0)) : 10;
    }
    drain(w);
    enet_host_flush(w.host);
    w.datagramsOut += std::exchange(w.host->totalSentPackets, 0);
    w.datagramsIn += std::exchange(w.host->totalReceivedPackets, 0);
    w.wireBytesOut += std::exchange(w.host->totalSentData, 0);
    w.wireBytesIn += std::exchange(w.host->totalReceivedData, 0);
  }
}

void EnetWorkerServer::run(const std::atomic<bool>& stop) {
  std::atomic<bool> workersStop{false};
  for (auto& w : workers_) w->thread = std::thread([this, &w, &workersStop] { serve(*w, workersStop); });
  auto nextStats = std::chrono::steady_clock::now() + std::chrono::duration<double>(def_.statsInterval);
  while (!stop.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (std::chrono::steady_clock::now() >= nextStats) {
      logStats();
      nextStats = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(def_.statsInterval));
    }
  }
  workersStop = true;
  for (auto& w : workers_) w->thread.join();
  {
    std::lock_guard lock(serviceMutex_);
    service_->shutdown(now());
  }
  // Give the goodbyes a moment to leave.
  for (auto& w : workers_) drain(*w);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
    for (auto& w : workers_) {
      ENetEvent event;
      while (enet_host_service(w->host, &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  log_->info("room service stopped");
}

EnetServerStats EnetWorkerServer::stats() const {
  EnetServerStats s;
  {
    std::lock_guard lock(serviceMutex_);
    s.service = service_->counters();
    s.peers = service_->peerCount();
    s.rooms = service_->roomCount();
  }
  for (const auto& w : workers_) {
    s.datagramsOut += w->datagramsOut;
    s.datagramsIn += w->datagramsIn;
    s.wireBytesOut += w->wireBytesOut;
    s.wireBytesIn += w->wireBytesIn;
  }
  std::vector<int> sockets;
  for (const auto& w : workers_)
    if (w->host) sockets.push_back(int(w->host->socket));
  s.socketDrops = udpSocketDrops(sockets);
  return s;
}

std::vector<size_t> EnetWorkerServer::peersPerWorker() const {
  std::vector<size_t> out;
  for (const auto& w : workers_) out.push_back(w->connected.load());
  return out;
}

void EnetWorkerServer::logStats() const {
  EnetServerStats s = stats();
  std::string perWorker;
  for (size_t n : peersPerWorker()) perWorker += (perWorker.empty() ? "" : "/") + std::to_string(n);
  std::string causes;
  for (size_t i = 1; i < s.service.disconnects.size(); ++i)
    if (s.service.disconnects[i])
      causes += fmt::format(" {}={}", disconnectCauseName(DisconnectCause(i)), s.service.disconnects[i]);
  log_->info(
      "totals: peers {} ({} per worker) rooms {} | in {} msgs {} B | out {} msgs {} B, {} states in {} batches | "
      "datagrams out {} in {} | socket drops {} | disconnects{}",
      s.peers, perWorker, s.rooms, s.service.messagesIn, s.service.bytesIn, s.service.messagesOut, s.service.bytesOut,
      s.service.statesOut, s.service.batchesOut, s.datagramsOut, s.datagramsIn,
      s.socketDrops ? std::to_string(*s.socketDrops) : std::string("?"), causes.empty() ? " none" : causes);
}

}  // namespace kop::net
