#pragma once
// The room client of a context: over ENet to the server of the region chosen at start-up. Connecting,
// fail-over and the lobby belong to the connection keeper (net/connection_manager.h).
#include <memory>
#include <string>

#include "platform/network.h"

namespace kop::client {

class ClientContext;
class DeploymentSettings;

// The region to use: the "SelectedRegion" preference when set, else the settings' default region.
std::string selectedRegion(ClientContext& ctx);
// A room client over ENet to the server of `region`.
std::unique_ptr<net::Network> makeRegionNetwork(const DeploymentSettings& settings, const std::string& region);

}  // namespace kop::client
