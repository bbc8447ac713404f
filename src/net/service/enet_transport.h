#pragma once
// ENet over UDP. Channel 0 is reliable and ordered (control, remote calls); channel 1 is unreliable and
// sequenced (state streams: a late packet is dropped, the newest wins). ENet's own time-outs become the two
// time-out causes: a client that stops hearing the server sees ClientTimeout; a peer the server stops hearing
// is dropped as ServerTimeout (and told so when it can still hear).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/service/room_service.h"
#include "net/service/transport.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;

namespace kop::net {

// ENet needs one process-wide initialisation; both classes below call this.
bool ensureEnetInitialised();

struct EnetServerDef;
struct PeerTimeouts {
  uint32_t minMs, maxMs;
};
PeerTimeouts peerTimeouts(const EnetServerDef& def);

// A server host refuses a message larger than `maxMessageBytes` at its first fragment, before ENet sets aside
// room for the whole of it, and lets one peer hold only a few such messages not yet handed over. (ENet's own
// limits are 32 MiB each, far above what any message of the service may be.)
void limitIncoming(_ENetHost* host, size_t maxMessageBytes);
// Turns off ENet's unreliable throttle for the peer (and, by its command, on the other end): under a jittery
// round trip ENet otherwise drops unreliable sends at random, and a lost delta costs its object's states up to
// the next keyframe. State traffic is small and fixed in rate; it is better sent than guessed at.
void keepUnreliableFlowing(_ENetPeer* peer);

struct EnetClientDef {
  std::string host = "127.0.0.1";
  uint16_t port = 7350;
  uint32_t connectTimeoutMs = 5000;
  uint32_t timeoutMinMs = 5000;   // ENet drops a peer it has not heard from in this long...
  uint32_t timeoutMaxMs = 10000;  // ...or, with retries, at most this long
  // For traffic that puts itself in order (voice frames carry their own numbers): unreliable sends go
  // unsequenced, so one late datagram does not make ENet drop the ones after it...
  bool unsequencedUnreliable = false;
  // ...and ENet's throttle stays off, so a jittery round trip does not thin them out (keepUnreliableFlowing).
  bool throttleOff = false;
};

class EnetClientTransport final : public ClientTransport {
 public:
  explicit EnetClientTransport(EnetClientDef def = {});
  ~EnetClientTransport() override;
  void open() override;
  void send(wire::Channel channel, wire::Bytes bytes) override;
  void close() override;
  bool poll(TransportEvent& out) override;
  bool retarget(const std::string& host, uint16_t port) override;

  // What went through this client's socket so far (UDP payload, ENet headers included).
  struct WireTotals {
    uint64_t datagramsIn = 0, bytesIn = 0, datagramsOut = 0, bytesOut = 0;
  };
  WireTotals wireTotals() const;
  // The socket, for a caller that waits on many clients at once (-1 before open()).
  int socketHandle() const;

 private:
  void pump();
  EnetClientDef def_;
  _ENetHost* host_ = nullptr;
  _ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  std::chrono::steady_clock::time_point openedAt_;
  std::deque<TransportEvent> events_;
};

struct EnetServerDef {
  std::string host = "127.0.0.1";
  uint16_t port = 7350;
  size_t maxPeers = 4000;  // ENet's ceiling is 4095 per host
  // ENet gives up on a peer whose reliable data goes unacknowledged this long (at least the first, at most the
  // second, depending on its round trip). 0: the service's `serverTimeout` and twice it, so a crashed client
  // (a master among them) is noticed as soon as its silence is, whichever of the two sees it first.
  uint32_t timeoutMinMs = 0;
  uint32_t timeoutMaxMs = 0;
  int socketReceiveBytes = 8 << 20;  // asked of the kernel, which caps it at net.core.rmem_max
  double statsInterval = 60;         // seconds between two counter lines in the log (run() only)
  ServiceSettings service;
  std::shared_ptr<spdlog::logger> logger;
};

// The server's running totals: the service's messages plus what went through the socket.
struct EnetServerStats {
  ServiceCounters service;
  uint64_t datagramsOut = 0, datagramsIn = 0;
  uint64_t wireBytesOut = 0, wireBytesIn = 0;  // UDP payload, ENet headers included
  std::optional<uint64_t> socketDrops;         // datagrams the kernel dropped for a full receive buffer
  size_t peers = 0, rooms = 0;
};

// A RoomService behind an ENet host. Single-threaded: call poll() (or run()) from one thread only.
class EnetServer final : private ServerSink {
 public:
  explicit EnetServer(EnetServerDef def);
  ~EnetServer() override;
  bool start();  // binds the port; false (logged) when it cannot
  uint16_t port() const { return port_; }
  // Serves events for up to `waitMs` (less when stream batches fall due sooner), then ticks the service.
  void poll(uint32_t waitMs);
  // Polls until `stop` turns true, then tells every peer and closes.
  void run(const std::atomic<bool>& stop);
  void shutdown();
  RoomService& service() { return *service_; }
  // Peers of another transport in this process (the bots the server hosts) share the service: what it sends
  // to ids from `firstId` up goes to `sink`. `clock()` is the time the service runs on.
  void attachPeers(PeerId firstId, ServerSink* sink) {
    otherFirst_ = firstId;
    other_ = sink;
  }
  double clock() const { return now(); }
  // The socket, for a loop that waits on it itself (-1 before start()).
  int socketHandle() const;
  EnetServerStats stats() const;
  void logStats();

 private:
  void send(PeerId peer, wire::Channel channel, const SharedBytes& bytes) override;
  void sendCopy(PeerId peer, wire::Channel channel, std::span<const uint8_t> bytes) override;
  void close(PeerId peer, DisconnectCause cause) override;
  double now() const;
  _ENetPeer* peerOf(PeerId id) const;
  void forgetSharedPacket();

  EnetServerDef def_;
  std::shared_ptr<spdlog::logger> log_;
  std::unique_ptr<RoomService> service_;
  ServerSink* other_ = nullptr;
  PeerId otherFirst_ = 0;
  _ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  // Peer id = ENet slot + 1; an entry is empty while the service does not know the slot's peer.
  std::vector<_ENetPeer*> peers_;
  // One ENet packet for every receiver of the same encoded message (ENet counts its references).
  struct SharedPacket {
    SharedBytes bytes;  // held so its address is not reused while cached
    wire::Channel channel = wire::Channel::Reliable;
    _ENetPacket* packet = nullptr;
  } shared_;
  // ENet's own totals are 32-bit; they are moved here every loop turn.
  uint64_t datagramsOut_ = 0, datagramsIn_ = 0, wireBytesOut_ = 0, wireBytesIn_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace kop::net
