#pragma once
// The room service on several cores: one ENet host per worker thread, all bound to the same UDP port with
// SO_REUSEPORT, so the kernel spreads clients over the workers (a client's datagrams always reach the same
// one). The socket work (receiving, ENet's protocol, sending: most of a loaded server's time) runs in
// parallel; the room logic stays one RoomService behind one lock, so everything it promises holds across
// workers (one order for via-server calls in a room, master switches, buffered calls). What the service sends
// is queued to the receiver's worker in the service's order and sent by that worker on its next turn.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "net/service/enet_transport.h"

namespace kop::net {

class EnetWorkerServer {
 public:
  EnetWorkerServer(EnetServerDef def, int workers);
  ~EnetWorkerServer();
  EnetWorkerServer(const EnetWorkerServer&) = delete;
  EnetWorkerServer& operator=(const EnetWorkerServer&) = delete;

  bool start();  // binds every worker's socket; false (logged) when one cannot
  uint16_t port() const { return port_; }
  int workerCount() const { return int(workers_.size()); }
  // Runs the workers until `stop` turns true, then tells every peer and closes.
  void run(const std::atomic<bool>& stop);
  EnetServerStats stats() const;
  std::vector<size_t> peersPerWorker() const;  // connections each worker holds now
  void logStats() const;

 private:
  struct Worker;
  class Router;
  void serve(Worker& w, const std::atomic<bool>& stop);
  void drain(Worker& w);
  void handOver(Worker& w);
  double now() const;

  EnetServerDef def_;
  std::shared_ptr<spdlog::logger> log_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::unique_ptr<Router> router_;
  mutable std::mutex serviceMutex_;  // guards service_: every call into it, from any worker
  std::unique_ptr<RoomService> service_;
  uint16_t port_ = 0;
  size_t slotsPerWorker_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace kop::net
