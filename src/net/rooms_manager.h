#pragma once
// The live room list of the main menu: `RoomsManager` keeps one row `OnlineRoomList` per listed room, made
// from the screen's row template, and rebuilds a room's row on every room-list update from the service.
// Rows of rooms that are full, closed or of another version cannot be joined and say why.
#include <string>
#include <vector>

#include "engine/component.h"
#include "platform/network.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::net {

// One row of the list, with the labels it shows.
struct OnlineRoomList {
  std::string roomCode;
  std::string roomName;     // "roomDisplayName"
  std::string mapName;      // "mapSceneName"
  std::string playerCount;  // "count/maximum"
  bool playersRed = false;
  bool joinEnabled = false;
  std::string joinLabel;  // rich text
  std::string nodePath;   // the row's UI node
};

class RoomsManager : public engine::Component, public NetworkListener {
 public:
  explicit RoomsManager(client::ClientContext& ctx) : ctx_(ctx) {}
  ~RoomsManager() override;

  std::string_view typeName() const override { return "RoomsManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void onDestroy() override;

  void onRoomListUpdate(const std::vector<RoomListEntry>& changed) override;
  void onCreateRoomFailed(JoinError code, const std::string& text) override;

  // Builds the row of one room (the room's old row is gone by then).
  void AddRoom(const RoomListEntry& room);
  // The row's join button: notice "JOININGROOM", then join by code.
  void JoinFromRow(const std::string& roomCode);

  std::vector<OnlineRoomList> rows;  // in the order they were added

 private:
  void removeRows(const std::string& roomCode);
  client::ClientContext& ctx_;
  bool listening_ = false;
  int nextRow_ = 0;
};

}  // namespace kop::net
