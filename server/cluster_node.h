#pragma once
// Cluster mode of kopratu-server: the node's entry in the Redis directory, made from the settings.
#include <memory>

#include "cluster/redis_directory.h"
#include "server_settings.h"

namespace kop::server {

// Registers this node in settings.cluster's directory. nullptr (logged) when the address is malformed or
// Redis cannot be reached: a node that cannot join its cluster must not serve alone as if it had.
std::shared_ptr<cluster::RedisDirectory> startClusterDirectory(const ServerSettings& settings,
                                                               std::shared_ptr<spdlog::logger> log);

}  // namespace kop::server
