// Worker threads for the room service: each a whole EnetServer owning its rooms, behind a front that redirects.
#include "net/service/enet_workers.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <thread>

#include "net/service/turn_pacer.h"
#include "net/service/worker_directory.h"

namespace kop::net {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReportEvery = std::chrono::milliseconds(100);
// Service calls one turn may make to read arrivals waiting on the socket (each reads up to a connection or
// 256 datagrams); past it the turn ends anyway, so sends and the stream tick are not held up.
constexpr int kDrainRounds = 64;
// How long a turn may wait for a datagram. Every ENet service call walks all of the host's peer slots, so a
// server of many idle workers that each woke every 5 ms spent a quarter of a core doing nothing; a worker
// without connections waits longer (an arriving datagram still wakes it at once).
constexpr uint32_t kBusyWaitMs = 5;
constexpr uint32_t kIdleWaitMs = 100;

}  // namespace

struct EnetWorkerServer::Worker {
  std::string name;
  std::unique_ptr<EnetServer> server;  // touched by this worker's thread only once run() starts
  std::shared_ptr<WorkerNode> node;    // its side of the in-process directory; null in cluster mode
  mutable std::mutex reportMutex;
  EnetServerStats report;  // the server's figures as of its thread's last look
  std::thread thread;
};

EnetWorkerServer::EnetWorkerServer(EnetWorkersDef def) : def_(std::move(def)) {
  log_ = def_.server.logger ? def_.server.logger : spdlog::default_logger();
  const size_t count = size_t(std::max(1, def_.workers));
  const bool inProcess = def_.clusterNodes.empty();
  assert(inProcess || def_.clusterNodes.size() == count + 1);
  // In process the server's room limit is kept by the directory, for all workers at once; nodes of a Redis
  // cluster each get their share, and one at its share sends new rooms on.
  const int maxRooms = def_.server.service.maxRooms;
  const int roomsPerWorker = inProcess ? maxRooms : int((size_t(std::max(0, maxRooms)) + count - 1) / count);
  if (inProcess) {
    WorkerDirectoryDef dd;
    dd.workers = count;
    dd.maxRooms = maxRooms;
    dd.maxUsersPerWorker = def_.server.maxPeers;
    dd.draining = def_.server.service.draining;
    directory_ = std::make_unique<WorkerDirectory>(dd);
  }
  for (size_t i = 0; i <= count; ++i) {
    const bool front = i == count;
    auto w = std::make_unique<Worker>();
    w->name = front ? "front" : "worker " + std::to_string(i);
    EnetServerDef sd = def_.server;
    if (!front) sd.port = def_.workerBasePort ? uint16_t(def_.workerBasePort + i) : 0;
    sd.service.maxRooms = front ? 0 : roomsPerWorker;  // the front holds none: every creation is placed
    if (inProcess) {
      w->node = directory_->node(i);
      sd.service.cluster = w->node;
    } else {
      sd.service.cluster = def_.clusterNodes[i];
    }
    w->server = std::make_unique<EnetServer>(sd);
    workers_.push_back(std::move(w));
  }
}

EnetWorkerServer::~EnetWorkerServer() = default;

uint16_t EnetWorkerServer::port() const { return workers_.back()->server->port(); }

std::vector<uint16_t> EnetWorkerServer::workerPorts() const {
  std::vector<uint16_t> out;
  for (size_t i = 0; i + 1 < workers_.size(); ++i) out.push_back(workers_[i]->server->port());
  return out;
}

bool EnetWorkerServer::start() {
  for (size_t i = 0; i < workers_.size(); ++i) {
    Worker& w = *workers_[i];
    if (!w.server->start()) return log_->error("the room service's {} cannot start", w.name), false;
    // Same host, this worker's port: the client keeps the address it reached the front at.
    if (directory_) directory_->setAddress(i, NodeAddress{"", w.server->port()});
  }
  std::string ports;
  for (uint16_t p : workerPorts()) ports += (ports.empty() ? "" : ", ") + std::to_string(p);
  log_->info("room service: front on UDP port {}, {} workers owning their rooms on UDP ports {}", port(), workerCount(),
             ports);
  return true;
}

void EnetWorkerServer::serve(Worker& w, const std::atomic<bool>& stop) {
  auto nextReport = Clock::now();
  auto report = [&] {
    EnetServerStats s = w.server->stats();
    std::lock_guard lock(w.reportMutex);
    w.report = std::move(s);
  };
  TurnPacer pacer;
  while (!stop.load()) {
    pacer.endTurn();
    if (w.node) w.node->sync();
    // ENet stops reading at each connection or disconnection: while they come in crowds, read on.
    size_t peers = w.server->service().peerCount();
    w.server->poll(peers == 0 ? kIdleWaitMs : kBusyWaitMs);
    for (int more = 0; more < kDrainRounds && w.server->service().peerCount() != peers &&
                       TurnPacer::hasInput(w.server->socketHandle());
         ++more) {
      peers = w.server->service().peerCount();
      w.server->poll(0);
    }
    if (Clock::now() >= nextReport) {
      report();
      nextReport = Clock::now() + kReportEvery;
    }
  }
  w.server->shutdown();
  report();
}

void EnetWorkerServer::run(const std::atomic<bool>& stop) {
  for (auto& w : workers_) w->thread = std::thread([this, &w, &stop] { serve(*w, stop); });
  const auto statsEvery =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(def_.server.statsInterval));
  auto nextStats = Clock::now() + statsEvery;
  while (!stop.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Clock::now() >= nextStats) {
      logStats();
      nextStats = Clock::now() + statsEvery;
    }
  }
  for (auto& w : workers_) w->thread.join();
  log_->info("room service stopped");
}

EnetServerStats EnetWorkerServer::stats() const {
  EnetServerStats total;
  bool drops = false;
  for (const auto& w : workers_) {
    std::lock_guard lock(w->reportMutex);
    const EnetServerStats& s = w->report;
    total.service += s.service;
    total.datagramsOut += s.datagramsOut;
    total.datagramsIn += s.datagramsIn;
    total.wireBytesOut += s.wireBytesOut;
    total.wireBytesIn += s.wireBytesIn;
    total.peers += s.peers;
    total.rooms += s.rooms;
    if (s.socketDrops) {
      drops = true;
      total.socketDrops = total.socketDrops.value_or(0) + *s.socketDrops;
    }
  }
  if (!drops) total.socketDrops.reset();
  return total;
}

std::vector<WorkerLoad> EnetWorkerServer::loads() const {
  std::vector<WorkerLoad> out;
  for (const auto& w : workers_) {
    std::lock_guard lock(w->reportMutex);
    const EnetServerStats& s = w->report;
    out.push_back({w->server->port(), s.peers, s.rooms, s.service.messagesIn, s.service.messagesOut});
  }
  return out;
}

void EnetWorkerServer::logStats() const {
  EnetServerStats s = stats();
  std::string causes;
  for (size_t i = 1; i < s.service.disconnects.size(); ++i)
    if (s.service.disconnects[i])
      causes += fmt::format(" {}={}", disconnectCauseName(DisconnectCause(i)), s.service.disconnects[i]);
  // Peers/rooms/messages in/out of each worker, then the front's.
  std::string perWorker;
  for (const WorkerLoad& l : loads())
    perWorker +=
        fmt::format("{}{}/{}/{}/{}", perWorker.empty() ? "" : " ", l.peers, l.rooms, l.messagesIn, l.messagesOut);
  log_->info(
      "totals: peers {} rooms {} | in {} msgs {} B | out {} msgs {} B, {} states in {} batches | datagrams out {} "
      "in {} | socket drops {} | disconnects{} | per worker, front last (peers/rooms/msgs in/out): {}",
      s.peers, s.rooms, s.service.messagesIn, s.service.bytesIn, s.service.messagesOut, s.service.bytesOut,
      s.service.statesOut, s.service.batchesOut, s.datagramsOut, s.datagramsIn,
      s.socketDrops ? std::to_string(*s.socketDrops) : std::string("?"), causes.empty() ? " none" : causes, perWorker);
}

}  // namespace kop::net
