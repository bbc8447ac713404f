#pragma once
// The room service on several cores: each worker thread owns its rooms. A worker is a whole single-threaded
// server (an EnetServer: its own ENet host on its own port, its own RoomService), so a room's players, its
// calls, streams and properties all stay on one thread and the workers share no lock on that path. The
// workers are the nodes of a cluster inside the process (worker_directory.h): one lobby of every worker's
// rooms, names and the user limit counted across them.
//
// Clients reach the server at its public port, the front: a RoomService that holds no rooms. It lobbies
// and answers every creation and join with a Redirect to the worker that holds (or gets) the room, on the
// same host ("" in the redirect) and that worker's port. A worker redirects too, when a player in its lobby
// asks for a room another worker holds. In cluster mode (Redis) each worker and the front is a node of its
// own in the shared directory instead.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "net/service/cluster_directory.h"
#include "net/service/enet_transport.h"

namespace kop::net {

class WorkerDirectory;

struct EnetWorkersDef {
  EnetServerDef server;  // the front's host and port; maxPeers is each worker's (and the front's) ceiling
  int workers = 2;
  uint16_t workerBasePort = 0;  // worker i listens on this + i; 0: on any free port each
  // Cluster mode: node i's directory (the workers 0..workers-1, then the front), each registered under its own
  // address. Empty: the workers share an in-process directory.
  std::vector<std::shared_ptr<ClusterDirectory>> clusterNodes;
};

// What one worker (or the front) holds and has done, as of its last report (every 100 ms).
struct WorkerLoad {
  uint16_t port = 0;
  size_t peers = 0, rooms = 0;
  uint64_t messagesIn = 0, messagesOut = 0;
};

class EnetWorkerServer {
 public:
  explicit EnetWorkerServer(EnetWorkersDef def);
  ~EnetWorkerServer();
  EnetWorkerServer(const EnetWorkerServer&) = delete;
  EnetWorkerServer& operator=(const EnetWorkerServer&) = delete;

  bool start();           // binds the front's and every worker's port; false (logged) when one cannot
  uint16_t port() const;  // the front's, where clients connect
  std::vector<uint16_t> workerPorts() const;
  int workerCount() const { return int(workers_.size()) - 1; }
  // Runs the front and the workers until `stop` turns true, then tells every peer and closes.
  void run(const std::atomic<bool>& stop);
  EnetServerStats stats() const;          // totals over the front and every worker
  std::vector<WorkerLoad> loads() const;  // the workers in order, then the front
  void logStats() const;

 private:
  struct Worker;
  void serve(Worker& w, const std::atomic<bool>& stop);

  EnetWorkersDef def_;
  std::shared_ptr<spdlog::logger> log_;
  std::unique_ptr<WorkerDirectory> directory_;    // null in cluster mode
  std::vector<std::unique_ptr<Worker>> workers_;  // the workers, then the front
};

}  // namespace kop::net
