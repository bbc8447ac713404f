#pragma once
// The client's connection to the room service, for now direct: the selected region's server with the
// first application id; the lobby is joined once connected, and joining a room loads the room's map
// scene ("mapScene"). A connection keeper with region and application-id fail-over replaces this file.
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

class DirectConnection final : public net::NetworkListener {
 public:
  DirectConnection(ClientContext& ctx, std::string region) : ctx_(ctx), region_(std::move(region)) {}

  bool connect();
  void onConnectedToMaster() override;
  void onJoinedRoom() override;

 private:
  ClientContext& ctx_;
  std::string region_;
};

}  // namespace kop::client
