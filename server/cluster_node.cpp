#include "cluster_node.h"

#include <spdlog/spdlog.h>

#include <cstdlib>

namespace kop::server {

std::shared_ptr<cluster::RedisDirectory> startClusterDirectory(const ServerSettings& settings,
                                                               std::shared_ptr<spdlog::logger> log, ClusterRole role) {
  auto redis = cluster::parseRedisUrl(settings.cluster);
  if (!redis) {
    log->error("cluster: '{}' is not a redis://HOST:PORT address", settings.cluster);
    return nullptr;
  }
  cluster::RedisDirectoryDef def;
  def.redis = *redis;
  // A Redis with a password takes it from the environment only, so it is in no file and no process list.
  if (const char* password = std::getenv("KOPRATU_CLUSTER_PASSWORD")) def.redis.password = password;
  def.advertise = {settings.host, settings.port};
  if (!settings.clusterAdvertise.empty()) {
    auto colon = settings.clusterAdvertise.rfind(':');
    def.advertise.host = settings.clusterAdvertise.substr(0, colon);
    def.advertise.port = uint16_t(std::stoi(settings.clusterAdvertise.substr(colon + 1)));
  } else if (settings.host == "0.0.0.0" || settings.host == "::") {
    log->error("cluster: listening on {} needs clusterAdvertise, the address clients reach this node at",
               settings.host);
    return nullptr;
  }
  def.nodeId = settings.clusterNodeId;
  def.holdsRooms = role.holdsRooms;
  if (role.worker >= 0) {
    // A worker is reached on the same host as the server, at its own port (the operator opens it as is).
    def.advertise.port = role.workerPort;
    if (!def.nodeId.empty()) def.nodeId += "/w" + std::to_string(role.worker);
  }
  def.expirySeconds = settings.clusterExpirySeconds;
  def.heartbeatSeconds = settings.clusterExpirySeconds / 3.0;
  def.maxRooms = role.maxRooms >= 0 ? role.maxRooms : settings.service.maxRooms;
  def.logger = log;
  auto directory = std::make_shared<cluster::RedisDirectory>(def);
  if (!directory->start()) return nullptr;
  return directory;
}

}  // namespace kop::server
