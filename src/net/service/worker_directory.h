#pragma once
// The directory of one server's workers: each worker runs its own RoomService as a node of an in-process
// cluster, and this table is what makes them one lobby (every worker's rooms listed, names and the user
// limit counted across them, new rooms placed on the least-loaded worker).
//
// A node writes its own rooms into a private copy and shares changes once per loop turn (sync()), a new room
// and its users at once (they change per connection, not per message); it reads the others' as of its own
// last sync, but afresh once the table moved (a join may follow a creation within a turn). The hot path
// (streams, calls, properties) never touches the table, and no worker waits for another's lock longer than a pointer
// swap. Two things are fresher than a turn: a room's name is claimed under the table's lock, so two workers never
// create the same room nor together more than the server's limit, and each node's load is an atomic, so placement sees
// every arrival at once.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net/service/cluster_directory.h"

namespace kop::net {

class WorkerNode;

struct WorkerDirectoryDef {
  size_t workers = 1;            // nodes that hold rooms; one more, the front, only lobbies and redirects
  int maxRooms = 0;              // rooms of all workers together; 0: no limit
  size_t maxUsersPerWorker = 0;  // a worker with this many users (its connection slots) takes no new room
  std::shared_ptr<const std::atomic<bool>> draining;  // set: no node takes a new room
};

class WorkerDirectory {
 public:
  explicit WorkerDirectory(WorkerDirectoryDef def);
  ~WorkerDirectory();
  WorkerDirectory(const WorkerDirectory&) = delete;
  WorkerDirectory& operator=(const WorkerDirectory&) = delete;

  size_t workerCount() const { return def_.workers; }
  // Worker i's node (0 <= i < workerCount()), or the front's (i == workerCount()), which places every new
  // room on a worker and is never chosen itself.
  std::shared_ptr<WorkerNode> node(size_t i) const;
  // Where a redirect to node i sends the client; set once its socket is bound, before the workers run (it is
  // read without the lock from then on).
  void setAddress(size_t i, NodeAddress address);

 private:
  friend class WorkerNode;
  using RoomTable = std::map<std::string, std::map<std::string, ClusterRoom>>;  // realm -> name -> room
  struct Shared {
    NodeAddress address;
    bool holdsRooms = true;
    std::shared_ptr<const RoomTable> rooms = std::make_shared<RoomTable>();  // as last shared by its node
    std::map<std::string, int> users;                                        // by application id, likewise
    std::atomic<int> load{0};                                                // its users now
    std::atomic<int> expected{0};  // rooms placed on it whose creators have not arrived yet
  };

  WorkerDirectoryDef def_;
  mutable std::mutex mutex_;  // guards each Shared's rooms and users, and names_
  std::vector<std::unique_ptr<Shared>> shared_;
  std::set<std::string> names_;       // "<appId>\n<region>\n<name>" of every room on any node
  std::atomic<uint64_t> version_{1};  // grows whenever a node shares a change
  std::vector<std::shared_ptr<WorkerNode>> nodes_;
};

// One node's side of the table: the ClusterDirectory its RoomService is given. Used by its worker's thread
// only (sync() included); the table itself is what the threads share.
class WorkerNode final : public ClusterDirectory {
 public:
  WorkerNode(WorkerDirectory& directory, size_t index) : directory_(directory), index_(index) {}

  // Shares this node's changes since the last turn and takes in the others'. Once per loop turn.
  void sync();

  void publishRoom(const std::string& appId, const std::string& region, const wire::RoomEntry& entry,
                   bool visible) override;
  void withdrawRoom(const std::string& appId, const std::string& region, const std::string& name) override;
  std::optional<JoinError> claimRoom(const std::string& appId, const std::string& region,
                                     const std::string& name) override;
  void publishUsers(const std::string& appId, int users) override;
  std::vector<ClusterRoom> remoteRooms(const std::string& appId, const std::string& region) const override;
  int remoteUsers(const std::string& appId) const override;
  std::optional<NodeAddress> placement(bool mustMove) const override;
  uint64_t generation() const override { return generation_; }

 private:
  void shareRooms();
  void forgetLateArrivals();
  static constexpr std::chrono::seconds kArrivalWait{3};

  WorkerDirectory& directory_;
  size_t index_;
  int expectedSeen_ = 0;
  std::chrono::steady_clock::time_point expectedSince_;
  WorkerDirectory::RoomTable own_;
  std::map<std::string, int> ownUsers_;
  bool dirty_ = false;
  // The other nodes' rooms and users (by application id), read under the table's lock.
  struct Others {
    uint64_t version = 0;  // the table's version they were read at
    std::vector<std::shared_ptr<const WorkerDirectory::RoomTable>> rooms;
    std::map<std::string, int> users;
  };
  Others readOthers() const;
  // As of the last sync, or read again when the table moved since: a join may follow a room's creation, and a
  // redirected player its release by the node that sent it on, within less than this node's turn.
  Others othersNow() const;
  Others others_;  // as of the last sync
  uint64_t generation_ = 1;
};

}  // namespace kop::net
