/*
 * Turns room-list updates into rows with a join button. For each changed room the old rows are
 * removed and, unless the room is gone, a new row is worked out and cloned from a template node.
 * Row data is kept even when the list screen does not exist, so describe can report it without any
 * UI. The component listens to the network from awake until it is destroyed, and a press on a
 * row's button shows a notice and asks the network to join by code.
 */
#include "net/rooms_manager.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "engine/color.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/menu_manager.h"
#include "net/notifications.h"
#include "net/ui_clone.h"
#include "ui/localisation.h"

namespace kop::net {
namespace {

const std::string kListContent = std::string(kMainMenuPath) + "/FindRoomPage/RoomList/Content";
const std::string kRowTemplate = std::string(kMainMenuPath) + "/FindRoomPage/RoomRowTemplate";

// A missing key and a value that is not a string both give "", so a room without "ver" is compared
// as having an empty version.
std::string stringProperty(const Properties& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end()) return {};
  const auto* s = std::get_if<std::string>(&it->second);
  return s ? *s : std::string();
}

std::string red(const std::string& text) { return "<color=red>" + text + "</color>"; }

}  // namespace

RoomsManager::~RoomsManager() {
  if (listening_) ctx_.net().removeListener(this);
}

void RoomsManager::awake() {
  ctx_.net().addListener(this);
  listening_ = true;
  // A client already in the lobby has had its full list; show it.
  auto list = ctx_.net().roomList();
  if (!list.empty()) onRoomListUpdate(list);
}

void RoomsManager::onDestroy() {
  if (listening_) ctx_.net().removeListener(this);
  // Cleared so that the destructor does not remove the listener a second time.
  listening_ = false;
}

void RoomsManager::onRoomListUpdate(const std::vector<RoomListEntry>& changed) {
  for (const auto& room : changed) {
    // Removing before adding keeps one row per room; an updated room therefore moves to the end of
    // the list.
    removeRows(room.name);
    if (!room.removed) AddRoom(room);
  }
}

void RoomsManager::removeRows(const std::string& code) {
  auto& ui = ctx_.world().ui();
  for (auto it = rows.begin(); it != rows.end();) {
    if (it->roomCode != code) {
      ++it;
      continue;
    }
    // The node may have gone with its screen already; the row data is erased either way.
    if (auto* n = ui.find(it->nodePath); n && n->parent()) n->parent()->removeChild(*n);
    it = rows.erase(it);
  }
}

void RoomsManager::AddRoom(const RoomListEntry& room) {
  auto& text = ctx_.text();
  OnlineRoomList row;
  row.roomCode = room.name;
  row.roomName = stringProperty(room.properties, "roomDisplayName");
  row.mapName = stringProperty(room.properties, "mapSceneName");
  row.playerCount = std::to_string(room.playerCount) + "/" + std::to_string(room.maxPlayers);
  const bool full = room.playerCount >= room.maxPlayers;
  // The order decides which reason is shown. An open room at 4/4 reads FULL whatever its version,
  // an open one at 2/4 with another version reads VERMISMATCH, and a closed one at 4/4 reads
  // CLOSED with its count still in red.
  if (full && room.isOpen) {
    row.playersRed = true;
    row.joinLabel = red(text.text(ui::TextKeys::kFULL));
  } else if (room.isOpen) {
    if (stringProperty(room.properties, "ver") == ctx_.settings().version) {
      row.joinEnabled = true;
      row.joinLabel = text.text(ui::TextKeys::kJOIN);
    } else {
      row.playersRed = full;
      row.joinLabel = red(text.text(ui::TextKeys::kVERMISMATCH));
    }
  } else {
    row.playersRed = full;
    row.joinLabel = red(text.text(ui::TextKeys::kCLOSED));
  }

  auto& ui = ctx_.world().ui();
  auto* content = ui.find(kListContent);
  auto* tmpl = ui.find(kRowTemplate);
  if (content && tmpl) {
    // The counter only grows, so a new row does not take the name, and with it the path, of an
    // earlier one.
    auto& n = cloneUiNode(*tmpl, *content, "Row" + std::to_string(nextRow_++));
    n.setVisible(true);
    row.nodePath = n.path();
    if (auto* l = n.findChild("RoomNameText")) l->text = row.roomName;
    if (auto* l = n.findChild("MapNameText")) l->text = row.mapName;
    if (auto* l = n.findChild("PlayerCountText")) {
      l->text = row.playerCount;
      if (row.playersRed) l->color = engine::Color::rgba8(255, 0, 0);
    }
    if (auto* b = n.findChild("JoinButton")) {
      b->setInteractable(row.joinEnabled);
      if (auto* l = b->findChild("Text"))
        l->text = row.joinLabel;
      else
        b->text = row.joinLabel;
      // The handler holds its own copy of the code, because `row` is moved into `rows` below.
      const std::string code = row.roomCode;
      b->onClick.add([this, code] { JoinFromRow(code); });
    }
  }
  rows.push_back(std::move(row));
}

void RoomsManager::JoinFromRow(const std::string& code) {
  notifications(ctx_).PopupNotification(ctx_.text().text(ui::TextKeys::kJOININGROOM));
  ctx_.net().joinRoom(code);
}

void RoomsManager::onCreateRoomFailed(JoinError, const std::string& text) {
  notifications(ctx_).PopupNotification(text);
  // Makes the create button usable again so the player can retry; the literal label covers a text
  // table without that key.
  if (auto* b = ctx_.world().ui().find(std::string(kMainMenuPath) + "/HostPage/ButtonCreate")) {
    b->setInteractable(true);
    b->text = ctx_.text().has(ui::TextKeys::kCREATE) ? ctx_.text().text(ui::TextKeys::kCREATE) : std::string("CREATE");
  }
}

void RoomsManager::describe(nlohmann::json& out) const {
  auto list = nlohmann::json::array();
  for (const auto& r : rows)
    list.push_back({{"roomCode", r.roomCode},
                    {"roomName", r.roomName},
                    {"mapName", r.mapName},
                    {"playerCount", r.playerCount},
                    {"joinEnabled", r.joinEnabled},
                    {"joinLabel", r.joinLabel}});
  out["rows"] = list;
}

}  // namespace kop::net
