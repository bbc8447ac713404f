// kopratu-loadgen: rooms of simulated players streaming at the game's rate against a running server, either
// kopratu-server through the project's own RoomClient (--mode room) or the bare relay kopratu-raw-relay
// (--mode raw, one ENet datagram per message), and a report of what got through and what it cost.
#include <enet/enet.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "net/service/enet_transport.h"
#include "net/service/room_client.h"
#include "raw_protocol.h"

namespace {

using namespace kop;
using namespace kop::net;
using Clock = std::chrono::steady_clock;

// Simulates rooms of players from a few threads and reports delivery, latency, bandwidth and,
// given a pid, the server's CPU time. Main builds all players first and deals them out by room;
// each thread then runs runPlayers over its share with a service and a send function for the
// chosen mode. Main only sleeps, flips the measuring flag around the window and takes snapshots of
// counters on either side. Each thread counts into its own Tally without locks, and main adds
// these up after joining the threads.
struct Options {
  std::string host = "127.0.0.1";
  uint16_t port = 7350;
  std::string mode = "room";
  int rooms = 10;
  int playersPerRoom = 10;
  double rate = 20;
  double seconds = 10;
  double warmup = 3;
  int threads = 4;
  // 0 means no pid was given, and the CPU line is left out of the report.
  int serverPid = 0;
  bool aligned = false;  // every player of a room at the same phase instead of its own
  bool stamp = true;     // carry the send time (for latency); off for a pure avatar-state bandwidth figure
  bool circle = false;
};

const Clock::time_point kEpoch = Clock::now();
double secondsNow() { return std::chrono::duration<double>(Clock::now() - kEpoch).count(); }
// Microseconds since kEpoch kept to 31 bits, so the value is never negative as an int32_t and
// starts again from 0 after about 36 minutes.
int32_t microsNow() {
  return int32_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - kEpoch).count() & 0x7fffffff);
}
double latencyMs(int32_t stamp) {
  // Subtracts modulo 2^31, so a wrap between sending and receiving does no harm: stamp 0x7ffffff0
  // read at 0x10 gives 0x20, which is 32 µs or 0.032 ms. It holds only for stamps made by this
  // same process, since kEpoch is its own.
  int32_t d = int32_t((uint32_t(microsNow()) - uint32_t(stamp)) & 0x7fffffff);
  return d / 1000.0;
}

// What one thread saw; summed at the end.
struct Tally {
  // sent counts the copies expected to arrive, not the send calls: one state in a room of 10 adds
  // 9, to be compared with delivered.
  uint64_t sent = 0, delivered = 0;  // states, within the measured window
  std::vector<float> latencies;      // ms, within the window
  uint64_t datagramsIn = 0, bytesIn = 0;
  int clientsMeasured = 0;
  int disconnects = 0;
  std::map<size_t, int> disconnectCauses;  // by DisconnectCause
};

// ---- players through RoomClient ------------------------------------------------------------------------

// The avatar's stream layout: position, scale, name scale, bar scale, velocity, emote scale, quick-chat scale.
// Players run as in a match: at 8 units/s in one of eight directions, turning every 1.5 s (--motion straight),
// or round a wide ellipse at 24 units/s, every value changing every tick (--motion circle, the worst case).
ValueList avatarState(double t, float phase, bool stamp, bool circle) {
  // Position and velocity follow from t and phase alone, so no motion state is kept per player.
  // phase must not be negative, or the leg number and the direction could be too.
  Vec3 pos, vel;
  if (circle) {
    // The velocity is the derivative of the position: 30 * 0.8 = 24 and 18 * 0.8 = 14.4.
    float a = float(t * 0.8) + phase;
    pos = Vec3(30 * std::cos(a), 18 * std::sin(a), 0);
    vel = Vec3(-24 * std::sin(a), 14.4f * std::cos(a), 0);
  } else {
    // Time is cut into legs of 1.5 s; n is the leg's number and since the time spent in it. Each
    // leg picks its own direction and starting point from n. With phase 0 and n = 2 the direction
    // is 6 eighths of a turn, so the velocity is about (0, -8) and the leg starts at (-5.4, -3.8).
    double leg = 1.5, since = std::fmod(t + phase, leg);
    int n = int((t + phase) / leg);
    float dir = float((n * 3 + int(phase * 7)) % 8) * 0.785398f;
    vel = Vec3(8 * std::cos(dir), 8 * std::sin(dir), 0);
    pos = Vec3(float(std::fmod(n * 7.3, 40.0)) - 20 + vel.x * float(since),
               float(std::fmod(n * 4.1, 24.0)) - 12 + vel.y * float(since), 0);
  }
  float face = vel.x < 0 ? -1.f : 1.f;
  ValueList v = {pos,
                 Vec3(face, 1, 1),
                 Vec3(0.01f * face, 0.01f, 1),
                 Vec3(0.01f * face, 0.01f, 1),
                 vel,
                 Vec3(0.01f, 0.01f, 0.01f),
                 Vec3(face, 1, 1)};
  // Has to stay the eighth value and an int32_t: onStream looks for exactly that at index 7.
  if (stamp) v.emplace_back(std::in_place_type<int32_t>, microsNow());
  return v;
}

struct RoomPlayer : NetworkListener {
  // Not owned here: main hands the transport to client and keeps this pointer for the socket
  // handle and the wire totals.
  EnetClientTransport* transport = nullptr;
  std::unique_ptr<RoomClient> client;
  std::string roomName;
  bool creator = false;
  // Holds what createRoom or joinRoom returned, so a request that was refused on the spot is made
  // again at the next service call.
  bool requested = false;
  double joinAt = 0;  // a joiner tries (again) from then on
  // 0 means no avatar yet, and nothing is streamed until createObject has returned another id.
  int avatar = 0;
  // On the secondsNow clock, like joinAt.
  double nextSend = 0;
  // Offset within the motion, so that players do not all run the same path; the offset of the
  // sending times is in nextSend.
  float phase = 0;
  Tally* tally = nullptr;
  const std::atomic<bool>* measuring = nullptr;
  EnetClientTransport::WireTotals atStart{};

  void onStream(const StreamPacket& p) override {
    if (!measuring->load(std::memory_order_relaxed)) return;
    // Counted before the stamp is looked for, so a run with --no-stamp still gets its delivery and
    // loss figures, only without latencies.
    ++tally->delivered;
    if (p.values.size() < 8) return;
    if (auto* stamp = std::get_if<int32_t>(&p.values[7])) tally->latencies.push_back(float(latencyMs(*stamp)));
  }
  void onDisconnected(DisconnectCause cause) override {
    // Unlike the stream counts, disconnects are counted over the whole run, warm-up included.
    ++tally->disconnects;
    ++tally->disconnectCauses[size_t(cause)];
  }
};

// ---- players over bare ENet ----------------------------------------------------------------------------

struct RawPlayer {
  // Each player has an ENet host of its own, hence its own UDP socket, as separate clients would.
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool connected = false;
  double nextSend = 0;
  Tally* tally = nullptr;
  const std::atomic<bool>* measuring = nullptr;
  // The same width as ENet's own totals: the unsigned difference stays right across one wrap, as
  // long as the window brings in less than 2^32 bytes.
  uint32_t datagramsAtStart = 0, bytesAtStart = 0;
};

std::optional<double> processCpuSeconds(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), {});
  // The process name stands in parentheses and may itself hold spaces or parentheses, so fields
  // are counted from the last closing one. What follows it is field 3. A file that cannot be read
  // gives empty text and so no value.
  auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  // Fields 14 and 15 are clock ticks: 250 + 50 ticks at 100 a second make 3 s.
  return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<float>& v, double p) {
  if (v.empty()) return 0;
  // Four values at p = 0.5 give index 2, the third smallest; the minimum keeps p = 1 inside the
  // vector.
  size_t k = std::min(v.size() - 1, size_t(p * double(v.size())));
  // Puts only the k-th value in its sorted place, which is cheaper than a full sort. It reorders
  // the caller's vector, which does not disturb a later call for another percentile.
  std::nth_element(v.begin(), v.begin() + long(k), v.end());
  return v[k];
}

// One thread's share of the players: waits on all their sockets at once, services the ready ones and sends
// each player's state when it falls due.
template <class Player, class Service, class Send>
void runPlayers(std::vector<Player*>& players, const std::atomic<bool>& stop, Service service, Send send,
                int (*socketOf)(Player&)) {
  int ep = epoll_create1(0);
  // The descriptor last added to epoll for each player, -1 for none. A player whose socket handle
  // changes is registered again with the new one.
  std::vector<int> registered(players.size(), -1);
  std::vector<epoll_event> ready(256);
  while (!stop.load()) {
    double now = secondsNow();
    // Caps the sleep at 5 ms, so stop and new sockets are noticed soon even when no state is due.
    double nextDue = now + 0.005;
    for (size_t i = 0; i < players.size(); ++i) {
      Player& p = *players[i];
      int fd = socketOf(p);
      if (fd >= 0 && registered[i] != fd) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = i;
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
        registered[i] = fd;
      }
      if (now >= p.nextSend) {
        // send must move nextSend forward even when it sends nothing, or the loop would spin on
        // this player. Servicing right after it pushes queued packets out and keeps ENet's
        // handshake and resends going for a player whose socket stays quiet.
        send(p, now);
        service(p, now);
      }
      nextDue = std::min(nextDue, p.nextSend);
    }
    // Rounded up, as epoll counts whole milliseconds: 2.3 ms left becomes 3. Rounding down would
    // busy-loop through the last fraction, while this sends at most about a millisecond late. A
    // time already past gives 0, a plain poll.
    int wait = std::max(0, int(std::ceil((nextDue - secondsNow()) * 1000)));
    int n = epoll_wait(ep, ready.data(), int(ready.size()), std::min(wait, 5));
    double at = secondsNow();
    // Epoll is level-triggered here, so sockets beyond the 256 that fit in ready are reported by a
    // later wait.
    for (int k = 0; k < n; ++k) service(*players[ready[size_t(k)].data.u64], at);
  }
  ::close(ep);
}

int roomSocket(RoomPlayer& p) { return p.transport->socketHandle(); }
// A negative descriptor tells runPlayers not to register the player.
int rawSocket(RawPlayer& p) { return p.host ? int(p.host->socket) : -1; }

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"Kopratu load generator: rooms of players streaming at the game's rate"};
  std::string server = "127.0.0.1:7350";
  app.add_option("--server", server, "HOST:PORT of kopratu-server or kopratu-raw-relay");
  app.add_option("--mode", o.mode, "room (kopratu-server, RoomClient) or raw (kopratu-raw-relay)")
      ->check(CLI::IsMember({"room", "raw"}));
  app.add_option("--rooms", o.rooms, "rooms")->check(CLI::Range(1, 10000));
  app.add_option("--players", o.playersPerRoom, "players per room")->check(CLI::Range(2, 64));
  app.add_option("--rate", o.rate, "states per player per second")->check(CLI::Range(1.0, 200.0));
  app.add_option("--seconds", o.seconds, "measured seconds")->check(CLI::Range(1.0, 3600.0));
  app.add_option("--warmup", o.warmup, "seconds of streaming before measuring")->check(CLI::Range(0.0, 600.0));
  app.add_option("--threads", o.threads, "load generator threads")->check(CLI::Range(1, 256));
  app.add_option("--server-pid", o.serverPid, "server process, for its CPU time (from /proc)");
  app.add_flag("--aligned", o.aligned, "players of a room send at one phase (default: each its own)");
  bool noStamp = false;
  app.add_flag("--no-stamp", noStamp, "send the avatar state alone, without the send time (no latency figures)");
  std::string motion = "straight";
  app.add_option("--motion", motion, "straight (runs and turns, as in a match) or circle (every value changes)")
      ->check(CLI::IsMember({"straight", "circle"}));
  CLI11_PARSE(app, argc, argv);
  o.stamp = !noStamp;
  o.circle = motion == "circle";
  // Splits at the last colon. The port is required: stoi throws if no number follows.
  auto colon = server.rfind(':');
  o.host = server.substr(0, colon);
  o.port = uint16_t(std::stoi(server.substr(colon + 1)));
  spdlog::set_level(spdlog::level::warn);
  if (!ensureEnetInitialised()) return 1;

  const int total = o.rooms * o.playersPerRoom;
  const double interval = 1.0 / o.rate;
  // A fixed seed, so runs with the same options draw the same phases and can be compared.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> phaseOf(0, interval);
  std::atomic<bool> stop{false}, measuring{false};
  // Sized once and never resized, because players keep pointers to their thread's element.
  std::vector<Tally> tallies(size_t(o.threads));
  std::vector<std::thread> threads;

  std::vector<std::unique_ptr<RoomPlayer>> roomPlayers;
  std::vector<std::unique_ptr<RawPlayer>> rawPlayers;
  std::vector<std::vector<RoomPlayer*>> roomShare(size_t(o.threads));
  std::vector<std::vector<RawPlayer*>> rawShare(size_t(o.threads));
  double start = secondsNow();
  for (int r = 0; r < o.rooms; ++r) {
    double roomPhase = phaseOf(rng);
    // A whole room goes to one thread: with 4 threads, room 5 is served by thread 1. Threads
    // beyond the number of rooms have no players.
    size_t t = size_t(r % o.threads);
    for (int i = 0; i < o.playersPerRoom; ++i) {
      double phase = o.aligned ? roomPhase : phaseOf(rng);
      if (o.mode == "room") {
        auto p = std::make_unique<RoomPlayer>();
        EnetClientDef def;
        def.host = o.host;
        def.port = o.port;
        def.connectTimeoutMs = 20000;
        auto transport = std::make_unique<EnetClientTransport>(def);
        // Taken before the move below, which leaves the local pointer empty.
        p->transport = transport.get();
        p->client = std::make_unique<RoomClient>(std::move(transport));
        p->client->addListener(p.get());
        p->roomName = "LG" + std::to_string(r);
        p->creator = i == 0;
        // At 20 states a second the interval is 0.05 s, so the first term spreads players over up
        // to 2; the room and player terms keep them apart even when --aligned gives a room one
        // sending phase.
        p->phase = float(phase * 40 + r * 0.37 + i * 0.11);
        // The first state falls due a second after start, plus the player's share of the interval.
        p->nextSend = start + 1 + phase;
        p->tally = &tallies[t];
        p->measuring = &measuring;
        p->client->connect("loadgen", "eu", "1.0");
        roomShare[t].push_back(p.get());
        roomPlayers.push_back(std::move(p));
      } else {
        auto p = std::make_unique<RawPlayer>();
        p->host = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress address{};
        enet_address_set_host(&address, o.host.c_str());
        address.port = o.port;
        // The room number travels as the data value of ENet's connect request.
        p->peer = enet_host_connect(p->host, &address, 2, enet_uint32(r));
        p->nextSend = start + 1 + phase;
        p->tally = &tallies[t];
        p->measuring = &measuring;
        rawShare[t].push_back(p.get());
        rawPlayers.push_back(std::move(p));
      }
    }
  }

  for (int t = 0; t < o.threads; ++t) {
    if (o.mode == "room") {
      // t is captured by value, since the loop changes it while the thread is starting; the rest
      // is shared by reference and outlives the threads.
      threads.emplace_back([&, t] {
        auto service = [&](RoomPlayer& p, double now) {
          p.client->service(now);
          if (p.client->state() == ClientState::OnMaster && !p.requested) {
            // The creator opens the room; the others join once it exists.
            if (p.creator) {
              RoomOptions ro;
              ro.maxPlayers = o.playersPerRoom;
              p.requested = p.client->createRoom(p.roomName, ro);
            } else if (now - start > 1.0 && now >= p.joinAt) {
              p.requested = p.client->joinRoom(p.roomName);
            }
          }
          // The room is not there yet (its creator is still on its way): try again a little later, as a
          // player would, not at once (a joiner that asks hundreds of times a second is dropped for flooding).
          if (p.client->state() == ClientState::OnMaster && p.requested && !p.creator) {
            p.requested = false;
            p.joinAt = now + 0.2;
          }
          if (p.client->inRoom() && p.avatar == 0) p.avatar = p.client->createObject("CharRobber", Vec3(), Vec3());
        };
        auto send = [&](RoomPlayer& p, double now) {
          // Moved on before the early returns, so a player still waiting for its room keeps its
          // rhythm. With an interval of 0.05, a state due at 10.00 and sent at 10.03 is followed
          // by 10.05 and keeps its phase; sent at 10.12, it is followed by 10.17.
          p.nextSend += interval;
          if (p.nextSend < now) p.nextSend = now + interval;  // fell behind: skip, never burst
          if (!p.client->inRoom() || p.avatar == 0) return;
          // Only in a full room does one state stand for playersPerRoom - 1 deliveries, which is
          // what the sent count below assumes.
          if (p.client->currentRoom()->playerCount < o.playersPerRoom) return;  // the room is still filling
          p.client->sendStream(p.avatar, avatarState(now, p.phase, o.stamp, o.circle));
          if (measuring.load(std::memory_order_relaxed)) tallies[size_t(t)].sent += size_t(o.playersPerRoom - 1);
        };
        runPlayers<RoomPlayer>(roomShare[size_t(t)], stop, service, send, &roomSocket);
      });
    } else {
      threads.emplace_back([&, t] {
        auto service = [&](RawPlayer& p, double) {
          ENetEvent e;
          // With a timeout of 0 this never blocks; it runs until the host has no event left.
          while (enet_host_service(p.host, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) p.connected = true;
            if (e.type == ENET_EVENT_TYPE_DISCONNECT) ++p.tally->disconnects, p.connected = false;
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
              raw::Message m;
              if (measuring.load(std::memory_order_relaxed) && raw::read(e.packet->data, e.packet->dataLength, m)) {
                ++p.tally->delivered;
                p.tally->latencies.push_back(float(latencyMs(m.stamp)));
              }
              // ENet hands a received packet over to the caller, so it is freed whether or not it
              // was counted.
              enet_packet_destroy(e.packet);
            }
          }
        };
        auto send = [&](RawPlayer& p, double now) {
          p.nextSend += interval;
          if (p.nextSend < now) p.nextSend = now + interval;
          if (!p.connected) return;
          raw::Message m{microsNow()};
          uint8_t buf[raw::kSize];
          raw::write(m, buf);
          // The packet copies buf, so the stack buffer may go. Flags of 0 mean unreliable but
          // sequenced: a lost datagram is not resent, and one overtaken by a newer one is dropped,
          // both of which show up as loss.
          enet_peer_send(p.peer, 1, enet_packet_create(buf, sizeof buf, 0));
          if (measuring.load(std::memory_order_relaxed)) tallies[size_t(t)].sent += size_t(o.playersPerRoom - 1);
        };
        runPlayers<RawPlayer>(rawShare[size_t(t)], stop, service, send, &rawSocket);
      });
    }
  }

  // Warm up, then measure.
  std::this_thread::sleep_for(std::chrono::duration<double>(1.5 + o.warmup));
  // With no pid, or one whose stat file cannot be read, this stays empty and no CPU figure is
  // printed.
  std::optional<double> cpuStart = o.serverPid ? processCpuSeconds(o.serverPid) : std::nullopt;
  for (auto& p : roomPlayers) p->atStart = p->transport->wireTotals();
  for (auto& p : rawPlayers)
    p->datagramsAtStart = p->host->totalReceivedPackets, p->bytesAtStart = p->host->totalReceivedData;
  double t0 = secondsNow();
  measuring = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  measuring = false;
  // The rates divide by the time that really passed, as a sleep may overrun the seconds asked for.
  double elapsed = secondsNow() - t0;
  std::optional<double> cpuEnd = o.serverPid ? processCpuSeconds(o.serverPid) : std::nullopt;
  // Let the last states of the window arrive before counting.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  uint64_t datagrams = 0, bytes = 0;
  int inRoom = 0;
  for (auto& p : roomPlayers) {
    auto w = p->transport->wireTotals();
    datagrams += w.datagramsIn - p->atStart.datagramsIn;
    bytes += w.bytesIn - p->atStart.bytesIn;
    inRoom += p->client->inRoom() && p->client->currentRoom()->playerCount == o.playersPerRoom;
  }
  for (auto& p : rawPlayers) {
    datagrams += p->host->totalReceivedPackets - p->datagramsAtStart;
    bytes += p->host->totalReceivedData - p->bytesAtStart;
    inRoom += p->connected;
  }
  stop = true;
  // Joining makes each thread's last writes visible here, which is why the tallies need no locks
  // and the measuring flag can be read relaxed.
  for (auto& t : threads) t.join();

  Tally sum;
  for (auto& t : tallies) {
    sum.sent += t.sent;
    sum.delivered += t.delivered;
    sum.disconnects += t.disconnects;
    for (auto [cause, n] : t.disconnectCauses) sum.disconnectCauses[cause] += n;
    sum.latencies.insert(sum.latencies.end(), t.latencies.begin(), t.latencies.end());
  }
  double delivered = double(sum.delivered) / elapsed;
  // States already under way when the window opens count as delivered but not as sent, so
  // delivered can come out slightly higher; the loss is then shown as 0, not as a negative figure.
  double loss = sum.sent ? std::max(0.0, 1.0 - double(sum.delivered) / double(sum.sent)) : 0;
  std::printf("mode %s: %d rooms x %d players (%d ready), %.0f states/s each, %s phases, %.1f s measured\n",
              o.mode.c_str(), o.rooms, o.playersPerRoom, inRoom, o.rate, o.aligned ? "aligned" : "independent",
              elapsed);
  std::printf("delivered %.0f msgs/s, loss %.3f%%, latency p50 %.2f ms p99 %.2f ms, disconnects %d\n", delivered,
              100 * loss, percentile(sum.latencies, 0.5), percentile(sum.latencies, 0.99), sum.disconnects);
  for (auto [cause, n] : sum.disconnectCauses)
    std::printf("  disconnects %s: %d\n", disconnectCauseName(DisconnectCause(cause)), n);
  // Averaged over all players asked for, not only the ready ones. 28 bytes are 20 of IPv4 header
  // and 8 of UDP: 100 datagrams carrying 6000 bytes count as 8800.
  std::printf("per client down: %.0f datagrams/s, %.0f B/s ENet payload, %.0f B/s with IP and UDP headers\n",
              double(datagrams) / elapsed / total, double(bytes) / elapsed / total,
              (double(bytes) + 28.0 * double(datagrams)) / elapsed / total);
  if (cpuStart && cpuEnd) {
    double cpu = *cpuEnd - *cpuStart;
    // A server running on several threads can exceed 100%.
    std::printf("server CPU %.2f s over %.1f s (%.0f%% of a core): %.0f delivered msgs per server CPU-second\n", cpu,
                elapsed, 100 * cpu / elapsed, cpu > 0 ? double(sum.delivered) / cpu : 0.0);
  }
  // No goodbyes: closing thousands of connections one by one against a saturated server takes minutes (each
  // waits for its acknowledgement), and the server is stopped next anyway.
  std::fflush(stdout);
  // Runs no destructors and flushes no streams, hence the explicit flush before it.
  std::_Exit(0);
}
