/*
 * Fills the room lines of the lobby screen from the network client's current room. enter() reads
 * the code, display name and visibility once and keeps the code and the private flag, which the
 * toggle, the copy button and describe() then use. A label the scene does not have is skipped,
 * while the stored values are kept all the same.
 */
#include "match/room_info.h"
#include "ui/sound_names.h"
#include "ui/text_keys.h"

#include <nlohmann/json.hpp>
#include <variant>

#include "client/context.h"
#include "engine/ui_node.h"
#include "match/match_scene.h"
#include "net/notifications.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"

namespace kop::match {

// "<color=#2FF100>52</color> ms": green up to 110 ms, yellow to 200 ms, red above.
std::string pingLabel(int ms) {
  // The limits are tested from low to high, so each one includes its own value: 110 is green, 111
  // and 200 are yellow, 201 is red.
  const char* colour = ms <= 110 ? "<color=#2FF100>" : ms <= 200 ? "<color=#FDE012>" : "<color=#FF2828>";
  return colour + std::to_string(ms) + "</color> ms";
}

void RoomInfo::enter() {
  auto& net = scene_.ctx().net();
  const auto* room = net.currentRoom();
  showCurrentHost();
  code_ = room ? room->name : std::string();
  if (auto* l = scene_.lobbyNode("RoomInfoPanel/RoomCodeText")) l->text = code_;
  if (auto* l = scene_.lobbyNode("RoomInfoPanel/RoomNameText"); l && room) {
    auto it = room->properties.find("roomDisplayName");
    // The label keeps its text when the property is missing or does not hold a string.
    if (it != room->properties.end())
      if (const auto* s = std::get_if<std::string>(&it->second)) l->text = *s;
  }
  private_ = room && !room->isVisible;
  // In a new object hidden_ is false, so this flip hides the code: dashes replace the text written
  // above and the copy button disappears.
  toggleCode();
}

void RoomInfo::setHostLine(const std::string& masterName) {
  if (auto* l = scene_.lobbyNode("HostText"))
    l->text = scene_.ctx().text().text(ui::TextKeys::kINGAMEHOST) + ": " + masterName;
}

void RoomInfo::showCurrentHost() {
  auto& net = scene_.ctx().net();
  // When the master is not among the known players, the host line stays as it was.
  if (const auto* master = net.player(net.masterActor())) setHostLine(master->nickname);
}

void RoomInfo::toggleCode() {
  auto* label = scene_.lobbyNode("RoomInfoPanel/RoomCodeText");
  auto* copy = scene_.lobbyNode("RoomInfoPanel/ButtonCopyCode");
  hidden_ = !hidden_;
  if (label) label->text = hidden_ ? std::string("-----") : code_;
  setVisible(copy, !hidden_);
}

void RoomInfo::copyCode() {
  auto& ctx = scene_.ctx();
  // Copies the stored code, not the label text, which may be showing dashes.
  ctx.os().setText(code_);
  if (ctx.net().isMasterClient()) ctx.audio().PlaySound(ui::Sounds::kButtonClick);
  net::notifications(ctx).PopupNotification(ctx.text().text(ui::TextKeys::kCODECOPIED));
}

void RoomInfo::showPing() {
  if (auto* l = scene_.lobbyNode("NetworkText")) l->text = pingLabel(scene_.ctx().net().pingMs());
}

void RoomInfo::describe(nlohmann::json& out) const {
  out["roomCode"] = code_;
  out["hideRoomCode"] = hidden_;
  out["isPrivateRoom"] = private_;
}

}  // namespace kop::match
