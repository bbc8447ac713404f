#pragma once
// ItemSlot: the avatar's single item slot, its button and the dispatch of each item to its effect. It acts on
// the owner's client only; the other copies show what the effects tell every client.
//
// The face other code uses (item boxes, the headless scripts, bots):
//   slot.EnableItem("Banana");   // what a box touch does: a new item replaces the held one
//   slot.held();                 // the item held, if any
//   slot.UseItem();              // what pressing the item button does; false when nothing happened
// Operations (owner's avatar): "ItemSlot.EnableItem NAME", "ItemSlot.UseItem".
//
// Radar (the camera widens and comes back) and the sticky trail's patches are run here frame by frame; the
// boots are the controller's dash (PlayerControllerNet::ItemBoots); the disguises are AvatarDisguise's.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "avatar/item_names.h"
#include "core/vec.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

class PlayerControllerNet;

inline constexpr float kRadarZoomOut = 14;
inline constexpr float kRadarZoomRate = 20;  // orthographic size per second
inline constexpr float kItemButtonCheckDelay = 0.3f;
inline constexpr int kStickyTotal = 5;
inline constexpr float kStickyPatchInterval = 0.17f;
inline constexpr float kBehindDistance = 2;  // bananas and mud patches land this far behind the player
inline constexpr float kCauliflowerSpeed = 20;
inline constexpr float kFlashbangSpeed = 28;
inline constexpr float kCatSpeed = 20;

class ItemSlot : public engine::Component {
 public:
  explicit ItemSlot(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "ItemSlot"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void start() override;
  void update() override;

  // Puts `itemName` into the slot (owner only). False on a copy or for a name outside the item list, which
  // leaves the slot holding nothing usable.
  bool EnableItem(const std::string& itemName);
  // Empties the slot and its button (a held lockpick included).
  void ResetItem();
  // Uses the held item. False when nothing is held, the item cannot start now (a radar already running,
  // boots during a dash, a lockpick outside a lockpick zone) or on a copy.
  bool UseItem();
  std::optional<ItemKind> held() const { return hasItem_ ? held_ : std::nullopt; }
  bool hasItem() const { return hasItem_; }

  // What the avatar's other parts tell the slot.
  void emptySlot();  // an item was used up
  void onFall();     // a fall stops the sticky trail
  void onCaught();   // a caught robber keeps only a lockpick

  // The slot's keys in the avatar's snapshot, and the keys of an avatar without a slot.
  void describeOnAvatar(nlohmann::json& out) const;
  static void describeResting(nlohmann::json& out);

 private:
  PlayerControllerNet* player() const;
  bool isMine() const;
  float durationOf(ItemKind kind) const;
  void showOnButton(ItemKind kind);
  void showAimMarker(bool show);
  void registerOperations();

  bool ItemRadar(float duration);
  void ItemBanana(float duration);
  void ItemThrow(ItemKind kind, float duration, float speed);
  void ItemStickyTrail(float duration);
  bool ItemUndercover(float duration);
  void sendToAllCopies(ItemKind kind, float duration);
  void dropStickyPatch();
  void stepRadar(float dt);
  void stepSticky();
  Vec3 behindPlayer() const;

  client::ClientContext& ctx_;
  bool hasItem_ = false;
  std::optional<ItemKind> held_;  // the item the button's press acts on; none for an unknown name
  bool bootsBound_ = false;       // the boots were picked up outside a dash
  bool bootsRunning_ = false;
  float radarTimer_ = 0;
  bool radarActivated_ = false;
  float radarZoomVal_ = 0;
  float radarRestSize_ = 5;  // the camera's size before the radar widened it
  bool stickyEnable_ = false;
  bool canSpawnSticky_ = false;
  int stickyCount_ = 0;
  int stickyTotal_ = kStickyTotal;
  float stickDuration_ = 0;
  int itemsUsed_ = 0;
};

}  // namespace kop::avatar
