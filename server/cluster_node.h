#pragma once
// Cluster mode of kopratu-server: the node's entry in the Redis directory, made from the settings.
#include <memory>

#include "cluster/redis_directory.h"
#include "server_settings.h"

namespace kop::server {

// Which node of this process registers: the whole server (workers == 1), or with several workers the front
// (holds no rooms, at the advertised port) and each worker (its own port, node id "<id>/w<i>").
struct ClusterRole {
  int worker = -1;          // -1: the server itself, or its front when `holdsRooms` is false
  uint16_t workerPort = 0;  // the worker's port, advertised on the advertised host
  bool holdsRooms = true;
  int maxRooms = -1;  // the node's room limit; -1: the server's
};

// Registers this node in settings.cluster's directory. nullptr (logged) when the address is malformed or
// Redis cannot be reached: a node that cannot join its cluster must not serve alone as if it had.
std::shared_ptr<cluster::RedisDirectory> startClusterDirectory(const ServerSettings& settings,
                                                               std::shared_ptr<spdlog::logger> log,
                                                               ClusterRole role = {});

}  // namespace kop::server
