#pragma once
// ConnectionManager: keeps the client connected to the room service while the player is in the menus. It
// picks the region (the one used last, else the service's best region), connects with the first application
// id, moves on to the next id when the service reports its concurrent-user limit, joins the lobby, and loads
// the room's "mapScene" once a room is joined. It owns the three name tables (characters, props, particle
// effects) through which every networked object is created.
//
// One per client, kept across scene loads; leaving a room removes it and the menu scene brings a fresh one
// (`ensureConnectionManager`), which starts again at the first application id.
//
//   auto& cm = net::ensureConnectionManager(ctx);     // connects unless already connected
//   cm.ConnectToEurope(0);
//   ctx.instantiate(cm.GetCharacterName("CharRobber"), at);
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "platform/network.h"
#include "ui/text_keys.h"

namespace kop::client {
class ClientContext;
}

namespace kop::net {

// Label of a region code as shown after "CONNECTEDTO" (" Asia 0", ...); nothing for a code outside the table.
std::optional<std::string_view> regionLabel(std::string_view code);
// The code the service is asked for: "usw" selects "us"; anything else as given.
std::string connectRegionFor(std::string_view code);

struct ConnectionManagerDef {
  std::vector<std::string> appId;  // empty: the deployment settings' application ids
  // Name tables; empty: the game's own names.
  std::vector<std::string> characters, props, particles;
  float offlineCheckDelay = 1.5f;
};

class ConnectionManager : public engine::Component, public NetworkListener {
 public:
  ConnectionManager(client::ClientContext& ctx, ConnectionManagerDef def = {});
  ~ConnectionManager() override;

  std::string_view typeName() const override { return "ConnectionManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void onDestroy() override;

  void ConnectToAsia(int serverIndex);
  void ConnectToKorea(int serverIndex);
  void ConnectToJapan(int serverIndex);
  void ConnectToUsa(int serverIndex);
  void ConnectToEurope(int serverIndex);
  // Connects to `code` ("asia", "kr", "jp", "us" or "usw", "eu"); anything else is logged and means Asia.
  void ConnectToRegionCode(const std::string& code, int serverIndex);
  // Refreshes the connection label of the main menu; does not connect.
  void ReconnectServerAgain();

  // `name` when the table lists it, else the empty string.
  std::string GetCharacterName(const std::string& name) const;
  std::string GetPropName(const std::string& name) const;
  std::string GetParticlesName(const std::string& name) const;

  // The main menu's status label as this keeper last wrote it (rich text).
  const std::string& statusText() const { return statusText_; }
  // The last labels written, oldest first (a fail-over writes several in one go).
  const std::vector<std::string>& statusHistory() const { return statusHistory_; }

  // NetworkListener.
  void onConnectedToMaster() override;
  void onJoinedLobby() override;
  void onJoinedRoom() override;
  void onJoinRoomFailed(JoinError code, const std::string& text) override;
  void onJoinRandomFailed(JoinError code, const std::string& text) override;
  void onDisconnected(DisconnectCause cause) override;

  std::vector<std::string> appId;
  std::string bestRegion;
  std::string currentRegion;
  int serverIndex = 0;
  bool hasJoinLobby = false;
  float offlineCheckDelay;

 private:
  void connect(const std::string& region, int index);
  void startOfflineCheck();
  std::string regionFromBestSummary();
  void setStatus(std::string text);
  void setGuestOnlineButton(bool usable);
  std::string text(ui::TextKey key) const;

  client::ClientContext& ctx_;
  std::vector<std::string> characters_, props_, particles_;
  std::string statusText_;
  std::vector<std::string> statusHistory_;
  bool registered_ = false;
  bool listening_ = false;
};

// The client's keeper; created (and connected, when the client connects on start) when there is none.
ConnectionManager& ensureConnectionManager(client::ClientContext& ctx);
// Removes the keeper (leaving a room); the next menu scene brings a fresh one.
void removeConnectionManager(client::ClientContext& ctx);

// The main menu's connection status label.
inline constexpr const char* kStatusLabelPath = "CanvasRoot/SafeAreaUI/P_MainMenu/TopBar/StatusText";
// The main menu's button that opens online play.
inline constexpr const char* kOnlineButtonPath = "CanvasRoot/SafeAreaUI/P_MainMenu/MainGroup/ButtonOnline";

}  // namespace kop::net
