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
  std::string host;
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
