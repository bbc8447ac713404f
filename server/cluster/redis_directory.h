#pragma once
// The cluster's directory on Redis: this node registers itself (address, load, a heartbeat that expires),
// publishes its rooms and its users per application id, and reads the other nodes' back. A background
// thread does all the talking, so the room service's calls only touch memory and never wait on Redis.
//
// Keys (prefix "kop:" by default):
//   kop:nodes           set of node ids (a member whose node key has expired is dead, and is removed)
//   kop:node:<id>       hash host, port, load (players), rooms, full, draining, rev (grows with every change)
//   kop:rooms:<id>      hash "<appId>\n<region>\n<name>" -> the room's list entry in the wire encoding
//   kop:users:<id>      hash appId -> concurrent users on that node
// All three per-node keys carry the heartbeat's expiry: a node that dies leaves the directory within it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/service/cluster_directory.h"
#include "redis_client.h"

namespace spdlog {
class logger;
}

namespace kop::cluster {

struct RedisDirectoryDef {
  RedisAddress redis;
  std::string nodeId;            // unique in the cluster; empty: "<advertised host>:<port>"
  net::NodeAddress advertise;    // where clients reach this node's room service
  double heartbeatSeconds = 1;   // the node's keys are refreshed this often...
  double expirySeconds = 5;      // ...and vanish this long after the last refresh
  double refreshSeconds = 0.05;  // the other nodes' state is read this often
  int maxRooms = 0;              // the node's room limit, so the others place no room on it when full; 0: none
  bool holdsRooms = true;        // false: a server's front, which redirects every room; always listed as full
  std::string prefix = "kop:";
  std::shared_ptr<spdlog::logger> logger;
};

class RedisDirectory final : public net::ClusterDirectory {
 public:
  explicit RedisDirectory(RedisDirectoryDef def);
  ~RedisDirectory() override;  // stop()
  RedisDirectory(const RedisDirectory&) = delete;
  RedisDirectory& operator=(const RedisDirectory&) = delete;

  // Registers the node and starts the background thread. False when Redis cannot be reached now.
  bool start();
  // Takes the node out of the directory at once (a clean stop) and ends the thread.
  void stop();
  // A draining node takes no new rooms: the others stop placing rooms on it.
  void setDraining(bool draining);

  void publishRoom(const std::string& appId, const std::string& region, const net::wire::RoomEntry& entry,
                   bool visible) override;
  void withdrawRoom(const std::string& appId, const std::string& region, const std::string& name) override;
  void publishUsers(const std::string& appId, int users) override;
  std::vector<net::ClusterRoom> remoteRooms(const std::string& appId, const std::string& region) const override;
  int remoteUsers(const std::string& appId) const override;
  std::optional<net::NodeAddress> placement(bool mustMove) const override;
  uint64_t generation() const override;

  struct Stats {
    bool reachable = false;  // the last round trip to Redis succeeded
    uint64_t roundTrips = 0, failures = 0;
    size_t liveNodes = 0;    // this one included
    size_t remoteRooms = 0;  // rooms the other nodes hold
    double lastSyncMs = 0;   // the last sync's time (writes and reads)
  };
  Stats stats() const;
  const std::string& nodeId() const { return def_.nodeId; }

 private:
  struct Node {
    net::NodeAddress address;
    int load = 0;
    bool full = false;  // at its room limit
    bool draining = false;
    std::string rev;
    std::map<std::string, std::vector<net::ClusterRoom>> rooms;  // by "<appId>\n<region>"
    std::map<std::string, int> users;
  };
  void loop();
  bool sync(bool heartbeat);
  bool writeOwn(bool heartbeat);
  bool readOthers();
  std::string key(const std::string& what) const { return def_.prefix + what; }

  RedisDirectoryDef def_;
  std::shared_ptr<spdlog::logger> log_;
  RedisClient redis_;  // the background thread's own, once started

  mutable std::mutex mutex_;  // guards what the room service and the thread share, below
  std::map<std::string, std::optional<std::string>> pendingRooms_;  // field -> value (nullopt: delete)
  std::map<std::string, int> pendingUsers_;
  std::map<std::string, std::string> ownRooms_;  // everything this node holds, for a full rewrite
  std::map<std::string, int> ownUsers_;
  bool draining_ = false;
  bool rewriteAll_ = true;  // after a start or a lost connection: Redis may have forgotten us
  std::map<std::string, Node> others_;
  uint64_t generation_ = 1;
  Stats stats_;
  std::chrono::steady_clock::time_point lastGood_;

  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kop::cluster
