#include "client/direct_connection.h"

#include <spdlog/spdlog.h>

#include "client/context.h"
#include "client/deployment_settings.h"
#include "engine/world.h"
#include "net/service/enet_transport.h"
#include "net/service/room_client.h"
#include "ui/preference_keys.h"

namespace kop::client {

std::string selectedRegion(ClientContext& ctx) {
  std::string r = ctx.world().prefs().getString(ui::prefs::kSelectedRegion);
  if (r == "usw") r = "us";
  return r.empty() ? ctx.settings().defaultRegion : r;
}

std::unique_ptr<net::Network> makeRegionNetwork(const DeploymentSettings& settings, const std::string& region) {
  ServerAddress addr = settings.serverFor(region);
  net::EnetClientDef def;
  def.host = addr.host;
  def.port = static_cast<uint16_t>(addr.port);
  return std::make_unique<net::RoomClient>(std::make_unique<net::EnetClientTransport>(def));
}

bool DirectConnection::connect() {
  auto& net = ctx_.net();
  auto& s = ctx_.settings();
  net::NetworkSettings ns;
  ns.sendRate = s.sendRate;
  ns.serializationRate = s.streamRate;
  ns.keepAliveInBackgroundMs = s.keepAliveBackgroundMs;
  ns.automaticallySyncScene = true;
  net.applySettings(ns);
  net.setNickname(ctx_.nickname());
  const std::string& appId = s.appIds.empty() ? std::string("kopratu") : s.appIds.front();
  if (!net.connect(appId, region_, s.version)) {
    ctx_.log().warn("connect to region {} not started (already connected or connecting)", region_);
    return false;
  }
  ctx_.world().prefs().setString(ui::prefs::kSelectedRegion, region_);
  ctx_.log().info("connecting to region {} ({}) as {}", region_, s.serverFor(region_).text(), appId);
  return true;
}

void DirectConnection::onConnectedToMaster() {
  ctx_.log().info("connected to the room server");
  if (!ctx_.net().inRoom()) ctx_.net().joinLobby();
}

void DirectConnection::onJoinedRoom() {
  const auto* room = ctx_.net().currentRoom();
  if (!room) return;
  auto it = room->properties.find("mapScene");
  const std::string* scene = it == room->properties.end() ? nullptr : std::get_if<std::string>(&it->second);
  ctx_.log().info("joined room {} ({} players)", room->name, room->playerCount);
  if (!scene || scene->empty()) {
    ctx_.log().error("room {} names no map scene", room->name);
    return;
  }
  ctx_.loadScene(*scene);
}

}  // namespace kop::client
