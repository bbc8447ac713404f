/*
 * Turns the player's region choice into a room client: selectedRegion gives the code, and
 * makeRegionNetwork resolves it through the settings and wraps an ENet transport in the client,
 * which takes ownership of it.
 */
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
  // Ports accepted by parseServerAddress lie in 1..65535, so they fit 16 bits.
  def.port = static_cast<uint16_t>(addr.port);
  return std::make_unique<net::RoomClient>(std::make_unique<net::EnetClientTransport>(def));
}

}  // namespace kop::client
