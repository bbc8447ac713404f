// The voice relay with its socket: R rooms of 10 talkers, each talker its own ENet connection to the relay's
// UDP port, sending a 60-byte frame every 20 ms as speech does. The relay runs on one thread in this process
// (the same VoiceRelayHost kopratu-server runs); the figure is that thread's CPU time over the measured
// wall time, so it includes ENet and the kernel's work per datagram, which the in-process benchmark leaves out.
//
//   build/release/bench/comms/kopratu-voice-socket-bench [--rooms 100] [--seconds 5] [--threads 4]
//                                                        [--batch-ms 20] [--per-arrival]
#include <enet/enet.h>
#include <pthread.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "net/service/enet_transport.h"
#include "net/service/voice_token.h"
#include "net/service/voice_wire.h"
#include "thread_cpu.h"
#include "voice_relay_host.h"

namespace {

using namespace kop;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using kop::bench::threadCpuSeconds;

struct Talkers {
  ENetHost* host = nullptr;
  std::vector<ENetPeer*> peers;
  std::vector<std::string> tokens;  // per peer, sent once it is connected
  std::atomic<uint64_t> framesIn{0}, connected{0};
};

// One thread's talkers: connect, join with the token, then a frame every 20 ms each, phases spread.
void talk(Talkers& t, uint16_t port, const std::atomic<bool>& speak, const std::atomic<bool>& stop) {
  ENetAddress address{};
  enet_address_set_host(&address, "127.0.0.1");
  address.port = port;
  for (size_t i = 0; i < t.tokens.size(); ++i) {
    ENetPeer* p = enet_host_connect(t.host, &address, 2, 0);
    p->data = reinterpret_cast<void*>(i);
    t.peers.push_back(p);
  }
  const auto frame = net::voice::encode(net::voice::Frame{0, net::voice::Bytes(60, 0x5a)});
  std::vector<Clock::time_point> next(t.peers.size());
  const auto start = Clock::now();
  for (size_t i = 0; i < next.size(); ++i) next[i] = start + std::chrono::microseconds(20000 * i / next.size());
  while (!stop) {
    ENetEvent e;
    while (enet_host_service(t.host, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        // Every frame sent, as a phone on a quiet link sends them: ENet's throttle would thin them out
        // whenever this busy process answers late, and the figure would be the relay's at a lower load.
        enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
        const auto& token = t.tokens[reinterpret_cast<size_t>(e.peer->data)];
        const auto join = net::voice::encode(net::voice::Join{token});
        enet_peer_send(e.peer, 0, enet_packet_create(join.data(), join.size(), ENET_PACKET_FLAG_RELIABLE));
        ++t.connected;
      } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        if (e.channelID == 1) ++t.framesIn;
        enet_packet_destroy(e.packet);
      }
    }
    const auto now = Clock::now();
    if (speak)
      for (size_t i = 0; i < t.peers.size(); ++i) {
        if (now < next[i]) continue;
        next[i] += std::chrono::milliseconds(20);
        if (next[i] < now) next[i] = now + std::chrono::milliseconds(20);  // fell behind: no catch-up burst
        // Unsequenced, as the game's voice link sends them (comms/voice_relay_link.h).
        enet_peer_send(t.peers[i], 1, enet_packet_create(frame.data(), frame.size(), ENET_PACKET_FLAG_UNSEQUENCED));
      }
    enet_host_flush(t.host);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

int arg(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

bool flag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int rooms = arg(argc, argv, "--rooms", 100);
  const int measureSeconds = arg(argc, argv, "--seconds", 5);
  const int threads = std::max(1, arg(argc, argv, "--threads", 4));
  const int talkersPerRoom = 10;
  if (!net::ensureEnetInitialised()) return 1;

  auto signer = std::make_shared<net::VoiceTokenSigner>();
  server::VoiceRelayHostDef def;
  def.port = 0;
  // The server's default unless asked otherwise: a frame waits up to --batch-ms for its listener's datagram
  // (0: it leaves at the end of the socket's poll that brought it, with whatever else came in that poll).
  def.relay.batchSeconds = arg(argc, argv, "--batch-ms", int(def.relay.batchSeconds * 1000)) / 1000.0;
  def.drainByTick = !flag(argc, argv, "--per-arrival");
  def.logger = std::make_shared<spdlog::logger>("voice-socket-bench");  // silent
  server::VoiceRelayHost relay(def, signer);
  if (!relay.start()) return 1;
  std::atomic<bool> stop{false}, speak{false};
  std::thread relayThread([&] { relay.run(stop); });  // the server's own loop

  std::vector<std::unique_ptr<Talkers>> groups;
  for (int t = 0; t < threads; ++t) groups.push_back(std::make_unique<Talkers>());
  int n = 0;
  for (int r = 0; r < rooms; ++r)
    for (int a = 1; a <= talkersPerRoom; ++a, ++n) {
      net::VoiceClaims claims{net::voiceChannelOf("bench", "eu", "R" + std::to_string(r)), "T" + std::to_string(n), a,
                              0};
      groups[size_t(n % threads)]->tokens.push_back(signer->mint(claims));
    }
  for (auto& g : groups) {
    g->host = enet_host_create(nullptr, g->tokens.size(), 2, 0, 0);
    if (!g->host) return 1;
  }
  std::vector<std::thread> workers;
  for (auto& g : groups) workers.emplace_back([&, p = g.get()] { talk(*p, relay.port(), speak, stop); });

  // Everyone connected and joined, then speech for a warm-up second, then the measurement.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  auto connected = [&] {
    uint64_t c = 0;
    for (auto& g : groups) c += g->connected;
    return c;
  };
  while (connected() < uint64_t(n) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  speak = true;
  std::this_thread::sleep_for(std::chrono::seconds(1));

  const auto before = relay.stats().counters;  // the relay's thread publishes them; read them from here
  const double cpu0 = threadCpuSeconds(relayThread.native_handle());
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(measureSeconds));
  const double cpu = threadCpuSeconds(relayThread.native_handle()) - cpu0;
  const double wall = seconds(Clock::now() - t0);
  const auto c = relay.stats().counters;
  stop = true;
  for (auto& w : workers) w.join();
  relayThread.join();

  std::printf("a listener's frames wait up to %.0f ms for one datagram; the relay %s\n", def.relay.batchSeconds * 1000,
              def.drainByTick ? "sleeps to each tick and drains its socket then" : "wakes for every arrival");
  std::printf("rooms %d x %d talkers, %llu connected, %zu members\n", rooms, talkersPerRoom,
              static_cast<unsigned long long>(connected()), relay.stats().members);
  std::printf("frames in %.0f/s, out %.0f/s in %.0f datagrams/s, drops %llu (rate %llu)\n",
              double(c.framesIn - before.framesIn) / wall, double(c.framesOut - before.framesOut) / wall,
              double(c.batchesOut - before.batchesOut) / wall, static_cast<unsigned long long>(c.drops()),
              static_cast<unsigned long long>(c.dropsRate));
  std::printf("relay thread: %.3f CPU-s over %.3f s = %.1f %% of one core (poll loop with ENet and the socket)\n", cpu,
              wall, 100 * cpu / wall);
  for (auto& g : groups) enet_host_destroy(g->host);
  return 0;
}
