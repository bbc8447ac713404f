// ItemSlot: the slot, its button, the dispatch of each item, radar and the sticky trail.
#include "avatar/item_slot.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "avatar/avatar_calls.h"
#include "avatar/avatar_disguise.h"
#include "avatar/avatar_operations.h"
#include "avatar/pickup_life.h"
#include "avatar/player_controller_net.h"
#include "avatar/robber_net.h"
#include "avatar/throwables.h"
#include "client/context.h"
#include "client/net_view.h"
#include "economy/catalogs/catalogs.h"
#include "engine/camera.h"
#include "engine/rigidbody.h"
#include "engine/sprite_renderer.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "ui/audio_manager.h"

namespace kop::avatar {
namespace {

// The button's first child shows the icon, its second the name; a layout without them gets them here.
engine::UiNode* buttonPart(engine::UiNode& button, std::size_t index) {
  // Parts are added in order, so asking for index 1 on a bare button runs the loop twice: first
  // the icon, then the name.
  while (button.childCount() <= index) {
    const bool icon = button.childCount() == 0;
    auto& part = button.addChild(icon ? "Icon" : "Name", icon ? engine::UiKind::Image : engine::UiKind::Label);
    part.setInteractable(false);
    if (icon) {
      part.rect.size = {92, 92};  // inside the button ring, clear of the key hint above it
    } else {
      part.rect.position = {0, 118};  // over the button and its key hint, clear of the screen's edge
      part.rect.size = {260, 40};
    }
  }
  return button.child(index);
}

}  // namespace

PlayerControllerNet* ItemSlot::player() const { return gameObject().getComponent<PlayerControllerNet>(); }

bool ItemSlot::isMine() const {
  auto* p = player();
  return p && p->isMine();
}

// The operations exist as soon as the owner's avatar does, so a script can give an item right after a spawn.
void ItemSlot::awake() {
  // Asks the network view directly: isMine() goes through the controller and would say false if
  // that component were not there yet.
  auto* view = gameObject().getComponent<client::NetView>();
  if (view && view->isMine()) registerOperations();
}

void ItemSlot::start() {
  // The control group is shared by all avatars of a client, so a copy that bound its own action
  // here would react to the owner's presses.
  if (!isMine()) return;
  if (auto* p = player())
    if (auto button = p->controls().buttonItem.lock())
      button->onClick.add(
          [this] {
            UseItem();
            // A press that used the item leaves the slot empty: the button goes a moment later. One that could
            // not start keeps the item and its button, so it can be pressed again.
            invoke("ItemButtonCheck", kItemButtonCheckDelay, [this] {
              // The slot is read again after the delay: an item taken within those 0.3 seconds
              // sets hasItem_ and keeps its button.
              if (auto* q = player())
                if (auto b = q->controls().buttonItem.lock(); b && b->interactable() && !hasItem_) b->setVisible(false);
            });
          },
          handle());
}

void ItemSlot::registerOperations() {
  auto& ops = ctx_.world().ops();
  ops.add(
      ops::kItemSlotEnableItem,
      [this](const engine::OpArgs& args) {
        // Names with a space arrive as several arguments and are joined again: "Caught" and
        // "Immune" become "Caught Immune".
        std::string name;
        for (const auto& a : args) name += (name.empty() ? "" : " ") + a;
        // Checked before EnableItem, which throws out the held item even when the new name is
        // unknown.
        if (!itemKindOf(name)) return engine::Status::failure("unknown item '" + name + "'");
        return EnableItem(name) ? engine::Status::success() : engine::Status::failure("the slot cannot take it now");
      },
      handle());
  ops.add(
      ops::kItemSlotUseItem,
      [this](const engine::OpArgs&) {
        // A visible button is pressed through the UI, so every action bound to it runs, the
        // robber's lockpick binding included. UseItem is called directly only when there is no
        // button to press.
        if (auto* p = player())
          if (auto b = p->controls().buttonItem.lock(); b && b->visibleInHierarchy())
            return ctx_.world().ui().press(b->path());
        return UseItem() ? engine::Status::success() : engine::Status::failure("no item to use");
      },
      handle());
}

// The enum value doubles as the catalog position. Without a controller, a catalog or an entry the
// duration is 0, and the item can still be used.
float ItemSlot::durationOf(ItemKind kind) const {
  const auto* p = player();
  const auto* catalog = p ? p->itemCatalog() : nullptr;
  const auto* entry = catalog ? catalog->itemsDetails.at(static_cast<int>(kind)) : nullptr;
  return entry ? entry->effectDuration : 0.f;
}

// --- the slot -------------------------------------------------------------------------------------------------

bool ItemSlot::EnableItem(const std::string& itemName) {
  auto* p = player();
  if (!p || !p->isMine()) return false;
  // Must come first: it clears held_, hides the button and makes it interactive, all of which the
  // lines below set anew for the new item.
  ResetItem();  // a new item replaces the held one, a lockpick included
  hasItem_ = true;
  auto button = p->controls().buttonItem.lock();
  if (button) button->setVisible(true);
  held_ = itemKindOf(itemName);
  if (!held_) {
    // hasItem_ stays true here while held_ is empty, so held() reports nothing and UseItem
    // refuses.
    ctx_.log().warn("item slot: unknown item '{}'; the button shows the first item and does nothing", itemName);
    showOnButton(ItemKind::Radar);
    return false;
  }
  const ItemKind kind = *held_;
  if (isAimed(kind)) showAimMarker(true);
  if (kind == ItemKind::Lockpick) {
    if (button) button->setInteractable(false);  // a lockpick zone enables it
    if (auto* r = gameObject().getComponent<RobberNet>()) r->GiveLockpick();
  }
  // The dash is looked at once, at pickup: boots taken during a dash stay unbound, and UseItem
  // goes on refusing them after it ends.
  if (kind == ItemKind::Boots) bootsBound_ = !p->dashing();
  showOnButton(kind);
  return true;
}

void ItemSlot::showOnButton(ItemKind kind) {
  auto* p = player();
  auto button = p ? p->controls().buttonItem.lock() : nullptr;
  if (!button) return;
  const auto* catalog = p->itemCatalog();
  const auto* entry = catalog ? catalog->itemsDetails.at(static_cast<int>(kind)) : nullptr;
  if (auto* icon = buttonPart(*button, 0)) icon->sprite = entry ? entry->itemIcon : "";
  if (auto* name = buttonPart(*button, 1)) name->text = entry ? entry->name : "";
}

// Leaves hasItem_ to the caller: EnableItem sets it to true afterwards, onCaught to false. It does
// not count as a use either; emptySlot does that.
void ItemSlot::ResetItem() {
  auto* p = player();
  if (!p) return;
  held_.reset();
  bootsBound_ = false;
  if (auto button = p->controls().buttonItem.lock(); button && p->isMine()) {
    // A held lockpick had switched the button off; without this the next item could not be
    // pressed.
    button->setInteractable(true);
    // The count is tested instead of calling buttonPart, which would create the missing parts just
    // to clear them.
    if (button->childCount() > 0) button->child(0)->sprite.clear();
    if (button->childCount() > 1) button->child(1)->text.clear();
    button->setVisible(false);
  }
  if (auto* r = gameObject().getComponent<RobberNet>()) r->TakeLockpick();
  showAimMarker(false);
}

// Leaves the aim marker and the button's icon and name alone: ItemThrow hides the marker itself,
// and the next EnableItem replaces the rest.
void ItemSlot::emptySlot() {
  hasItem_ = false;
  held_.reset();
  ++itemsUsed_;
  if (auto* p = player(); p && p->isMine())
    if (auto button = p->controls().buttonItem.lock()) button->setVisible(false);
}

void ItemSlot::showAimMarker(bool show) {
  auto* p = player();
  auto* marker = p ? p->aimMarker() : nullptr;
  // Only the sprite is switched, since ItemThrow still needs the marker object as the starting
  // point of the throw.
  if (auto* sprite = marker ? marker->getComponent<engine::SpriteRenderer>() : nullptr) sprite->setVisible(show);
}

void ItemSlot::onCaught() {
  // An empty held_ also differs from Lockpick, so an item with an unknown name is dropped as well.
  if (hasItem_ && held_ != ItemKind::Lockpick) {
    ResetItem();
    hasItem_ = false;
  }
}

void ItemSlot::onFall() {
  // A patch timer still pending may set canSpawnSticky_ again, but stepSticky needs both flags, so
  // the trail stays stopped.
  stickyEnable_ = false;
  canSpawnSticky_ = false;
}

// --- using the held item ----------------------------------------------------------------------------------------

bool ItemSlot::UseItem() {
  auto* p = player();
  if (!p || !p->isMine() || !hasItem_ || !held_) return false;
  const ItemKind kind = *held_;
  const float duration = durationOf(kind);
  switch (kind) {
    case ItemKind::Radar:
      return ItemRadar(duration);
    case ItemKind::Boots:
      if (!bootsBound_ || bootsRunning_) return false;
      // The slot is not emptied at the press but when the controller calls back; until then
      // bootsRunning_ refuses a second use. If the dash cannot start, the boots stay in the slot.
      if (!p->ItemBoots([this] {
            bootsRunning_ = false;
            emptySlot();
          }))
        return false;
      bootsRunning_ = true;
      return true;
    case ItemKind::Lockpick: {
      // Only inside a lockpick zone, while jailed (the zone makes the button interactive). A press of the
      // button reaches the robber part's own binding first, which empties the slot before this runs.
      auto* r = gameObject().getComponent<RobberNet>();
      if (!r) return false;
      // The call's outcome is read back from the robber part, and the slot is not emptied here.
      r->UseLockpick();
      return r->pickingLock();
    }
    case ItemKind::Banana:
      ItemBanana(duration);
      return true;
    case ItemKind::Undercover:
      return ItemUndercover(duration);
    case ItemKind::Cauliflower:
      ItemThrow(kind, duration, kCauliflowerSpeed);
      return true;
    case ItemKind::Flashbang:
      ItemThrow(kind, duration, kFlashbangSpeed);
      return true;
    case ItemKind::CatStun:
      ItemThrow(kind, duration, kCatSpeed);
      return true;
    case ItemKind::CaughtImmune:
    case ItemKind::PropUndercover:
    case ItemKind::Invisible:
      sendToAllCopies(kind, duration);
      return true;
    case ItemKind::StickyTrail:
      ItemStickyTrail(duration);
      return true;
  }
  return false;
}

void ItemSlot::sendToAllCopies(ItemKind kind, float duration) {
  // The controller is used without a check because UseItem, the only caller, has already made sure
  // of it.
  auto* v = player()->view();
  if (!v) return;
  if (kind == ItemKind::CaughtImmune) v->rpc(calls::kItemCaughtImmune, net::RpcTarget::All, duration);
  if (kind == ItemKind::PropUndercover) v->rpc(calls::kItemPropUndercover, net::RpcTarget::All, duration);
  if (kind == ItemKind::Invisible) v->rpc(calls::kItemCharInvisible, net::RpcTarget::All, duration);
  emptySlot();
}

bool ItemSlot::ItemUndercover(float duration) {
  auto* d = gameObject().getComponent<AvatarDisguise>();
  // Tested before the slot is emptied, so an avatar without the disguise part keeps the item.
  if (!d) return false;
  d->ItemUndercover(duration);
  emptySlot();
  return true;
}

// --- radar ----------------------------------------------------------------------------------------------------

bool ItemSlot::ItemRadar(float duration) {
  // A second start would also record the widened view as the resting one, and the camera would
  // never come back to its old size.
  if (radarActivated_) return false;  // a radar does not stack
  radarTimer_ = duration;
  radarActivated_ = true;
  radarZoomVal_ = kRadarZoomOut;
  radarRestSize_ = ctx_.world().camera().orthographicSize;
  ctx_.audio().PlaySound(ui::Sounds::kRadar);
  emptySlot();
  return true;
}

void ItemSlot::stepRadar(float dt) {
  if (!radarActivated_) return;
  auto& cam = ctx_.world().camera();
  if (radarTimer_ > 0) {
    radarTimer_ -= dt;
    // From a size of 5 to 14 at 20 per second takes about 0.45 seconds, which count towards the
    // duration. The last step can pass 14 by less than one frame's change.
    if (cam.orthographicSize < radarZoomVal_) cam.orthographicSize += kRadarZoomRate * dt;
    return;
  }
  // The radar stays active until the camera is back, so a new one is refused on the way back too.
  radarTimer_ = 0;
  // Back to the view the player had before (it can end a little below, one step past it).
  if (cam.orthographicSize > radarRestSize_)
    cam.orthographicSize -= kRadarZoomRate * dt;
  else
    radarActivated_ = false;
}

// --- throwables -----------------------------------------------------------------------------------------------

Vec3 ItemSlot::behindPlayer() const {
  auto* p = player();
  // At x = 10 a player facing right gets x = 8, one facing left x = 12.
  return gameObject().position() + Vec3{p && p->facingRight() ? -kBehindDistance : kBehindDistance, 0, 0};
}

void ItemSlot::ItemBanana(float duration) {
  ctx_.audio().PlaySound(ui::Sounds::kThrowObject);
  launchThrowable(ctx_, *player(), kBananaResource, behindPlayer(), Vec3{}, duration);
  emptySlot();
}

void ItemSlot::ItemThrow(ItemKind kind, float duration, float speed) {
  auto* p = player();
  ctx_.audio().PlaySound(ui::Sounds::kThrowObject);
  auto* marker = p->aimMarker();
  const Vec3 from = marker ? marker->position() : gameObject().position();
  const char* resource = kind == ItemKind::Cauliflower ? kCauliflowerResource
                         : kind == ItemKind::Flashbang ? kFlashbangResource
                                                       : kCatStunResource;
  launchThrowable(ctx_, *p, resource, from, p->throwDirection() * speed, duration);
  emptySlot();
  // emptySlot does not touch the marker, so it is hidden here.
  showAimMarker(false);
}

void ItemSlot::ItemStickyTrail(float duration) {
  ctx_.audio().PlaySound(ui::Sounds::kThrowObject);
  // Nothing is dropped yet: the flags let stepSticky lay the patches from the next update on,
  // which is why the duration is stored. Resetting the count gives a trail used during another one
  // its full five patches.
  stickyEnable_ = canSpawnSticky_ = true;
  stickyCount_ = 0;
  stickDuration_ = duration;
  emptySlot();
}

void ItemSlot::stepSticky() {
  if (!stickyEnable_ || !canSpawnSticky_) return;
  if (stickyCount_ < stickyTotal_) {
    // Closed until the timer of dropStickyPatch opens it, or a patch would fall every frame. Five
    // patches fall at about 0, 0.17, 0.34, 0.51 and 0.68 seconds; at about 0.85 the count of 5
    // ends the trail.
    canSpawnSticky_ = false;
    dropStickyPatch();
    return;
  }
  stickyEnable_ = canSpawnSticky_ = false;
  ctx_.log().debug("sticky trail: done spawning");
}

void ItemSlot::dropStickyPatch() {
  // The position is taken anew for each patch, so the trail follows a moving player.
  launchThrowable(ctx_, *player(), kStickyPatchResource, behindPlayer(), Vec3{}, stickDuration_);
  stickyCount_ += 1;
  invoke("NextStickyPatch", kStickyPatchInterval, [this] { canSpawnSticky_ = true; });
}

// --- per frame ------------------------------------------------------------------------------------------------

void ItemSlot::update() {
  if (!isMine()) return;
  const float dt = ctx_.world().clock().deltaTime();
  stepRadar(dt);
  stepSticky();
}

// --- snapshot -------------------------------------------------------------------------------------------------

void ItemSlot::describe(nlohmann::json& out) const {
  // Follows held_, not hasItem_: an unknown item shows an empty name here while describeOnAvatar
  // reports hasItem as true.
  out["item"] = held_ ? std::string(itemName(*held_)) : std::string();
  out["itemsUsed"] = itemsUsed_;
  out["radarTimer"] = radarTimer_;
  out["radarZoomVal"] = radarZoomVal_;
  out["stickDuration"] = stickDuration_;
}

void ItemSlot::describeOnAvatar(nlohmann::json& out) const {
  out["hasItem"] = hasItem_;
  out["radarActivated"] = radarActivated_;
  out["stickyEnable"] = stickyEnable_;
  out["canSpawnSticky"] = canSpawnSticky_;
  out["stickyCount"] = stickyCount_;
  out["stickyTotal"] = stickyTotal_;
}

// Keep these keys the same as in describeOnAvatar, so an avatar's snapshot has one shape with or
// without a slot.
void ItemSlot::describeResting(nlohmann::json& out) {
  out["hasItem"] = false;
  out["radarActivated"] = false;
  out["stickyEnable"] = false;
  out["canSpawnSticky"] = false;
  out["stickyCount"] = 0;
  out["stickyTotal"] = kStickyTotal;
}

}  // namespace kop::avatar
