#pragma once
// The voice relay behind its own ENet host on the voice port (channel 0 reliable for joining and members,
// channel 1 unreliable for audio frames). Single-threaded: poll() or run() from one thread only; stats() may
// be read from any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "voice_relay.h"

struct _ENetHost;
struct _ENetPeer;
typedef struct _ENetEvent ENetEvent;

namespace kop::server {

struct VoiceRelayHostDef {
  std::string host = "127.0.0.1";
  uint16_t port = 7351;
  size_t maxPeers = 4000;
  double statsInterval = 60;         // seconds between two counter lines (run() only)
  int socketReceiveBytes = 8 << 20;  // asked of the kernel, which caps it at net.core.rmem_max
  // run(): sleep from batch tick to batch tick and drain the socket then (false: wake for every arrival, the
  // earlier loop, kept for comparison in the socket benchmark).
  bool drainByTick = true;
  VoiceRelaySettings relay;
  std::shared_ptr<spdlog::logger> logger;
};

// How long the tick loop sleeps before it reads the socket again, given what the last read brought and how
// many small datagrams the socket's buffer holds: halved (down to `shortest`) while a read fills more than a
// quarter of it, so a burst is read before the kernel drops what no longer fits; doubled back (up to the
// whole tick) once a read brings less than a sixteenth.
std::chrono::steady_clock::duration nextReadInterval(std::chrono::steady_clock::duration current, int read, int fits,
                                                     std::chrono::steady_clock::duration tick,
                                                     std::chrono::steady_clock::duration shortest);

class VoiceRelayHost final : private net::ServerSink {
 public:
  VoiceRelayHost(VoiceRelayHostDef def, std::shared_ptr<const net::VoiceTokenSigner> tokens);
  ~VoiceRelayHost() override;
  bool start();  // binds the port; false (logged) when it cannot
  uint16_t port() const { return port_; }
  // One turn: waits up to waitMs for a datagram (less when batches fall due), handles what came, sends the
  // batches that are due.
  void poll(uint32_t waitMs);
  // Until `stop`: with a batch tick, sleeps from tick to tick and drains the socket then; without one, polls.
  void run(const std::atomic<bool>& stop);
  VoiceRelay& relay() { return relay_; }
  // The relay's figures as of the last poll, for /metrics on another thread.
  VoiceRelayStats stats() const;

 private:
  void send(net::PeerId peer, net::wire::Channel channel, const net::SharedBytes& bytes) override;
  void close(net::PeerId peer, net::DisconnectCause cause) override;
  double now() const;
  void handle(const ENetEvent& event);
  int drain(uint32_t waitMs);  // events handled
  void publish();              // flushes what the turn queued and publishes the figures
  void runByTick(const std::atomic<bool>& stop, const std::function<void()>& logStats);
  int queuedDatagramsFit() const;  // small datagrams the socket's receive buffer holds

  VoiceRelayHostDef def_;
  std::shared_ptr<const net::VoiceTokenSigner> tokens_;
  std::shared_ptr<spdlog::logger> log_;
  VoiceRelay relay_;
  _ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  std::vector<_ENetPeer*> peers_;  // peer id = ENet slot + 1
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  mutable std::mutex statsMutex_;
  VoiceRelayStats published_;
};

}  // namespace kop::server
