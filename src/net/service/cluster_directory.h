#pragma once
// The seam between one room service and the other nodes of its cluster. The service tells the directory
// what it holds and asks it what the others hold; the directory (server/cluster: Redis) keeps a copy it
// refreshes in the background, so none of these calls waits on the network: the service never blocks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/service/protocol.h"

namespace kop::net {

struct NodeAddress {
  std::string host;  // empty: the host the client reached this node at (another port of the same server)
  uint16_t port = 0;
};

// A room another node holds, as its lobby lists it.
struct ClusterRoom {
  NodeAddress node;
  wire::RoomEntry entry;  // removed is false
  bool visible = true;    // hidden rooms are joined by name, never listed
};

class ClusterDirectory {
 public:
  virtual ~ClusterDirectory() = default;

  // This node's rooms and users, published for the others.
  virtual void publishRoom(const std::string& appId, const std::string& region, const wire::RoomEntry& entry,
                           bool visible) = 0;
  virtual void withdrawRoom(const std::string& appId, const std::string& region, const std::string& name) = 0;
  // Takes a new room's name (and a place under the rooms' limit) for this node, where the directory can tell
  // at once (the in-process one of a server's workers): NameTaken, ServerFull, or nullopt when the room may
  // be made. withdrawRoom gives both back. A directory that only knows the others' rooms as last read
  // allows it and leaves the check to remoteRooms().
  virtual std::optional<JoinError> claimRoom(const std::string& appId, const std::string& region,
                                             const std::string& name) {
    (void)appId, (void)region, (void)name;
    return std::nullopt;
  }
  virtual void publishUsers(const std::string& appId, int users) = 0;

  // The other nodes' rooms of one application id and region, as last read (live nodes only).
  virtual std::vector<ClusterRoom> remoteRooms(const std::string& appId, const std::string& region) const = 0;
  // The other nodes' concurrent users of one application id.
  virtual int remoteUsers(const std::string& appId) const = 0;
  // Where a new room should go when another node is less loaded than this one; nullopt: here. With
  // `mustMove` (this node is full or draining) any other node with room will do; nullopt: none has room.
  virtual std::optional<NodeAddress> placement(bool mustMove) const = 0;
  // Grows whenever remoteRooms() may answer differently; the service compares it on every tick.
  virtual uint64_t generation() const = 0;
};

}  // namespace kop::net
