/*
 * Handles the golden box from the button press to the claim. GoldenBoxBtn checks the account and
 * the match, spawnGoldenBox places a box built by the registered template and starts its
 * countdown, and the box then waits for a touch or for its time to run out. A first touch hides
 * it, and the client owning the touching avatar goes on to fetch a code, show the pop-up and send
 * the form. The template must be registered before a box can be spawned.
 */
#include "world/golden_box.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "economy/catalogs/character_catalog.h"
#include "engine/animator.h"
#include "engine/collider.h"
#include "engine/sprite_renderer.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/notifications.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"
#include "ui/sound_names.h"
#include "ui/text_keys.h"
#include "world/avatar_touch.h"
#include "world/claim_form.h"
#include "world/match_phase_view.h"
#include "world/world_art.h"
#include "world/world_operations.h"

namespace kop::world {
namespace {

constexpr float kShrinkSeconds = 1.0f;
// Largest offset from the spawn point on each axis, in either direction.
constexpr float kScatter = 2.0f;

engine::UiNode& child(engine::UiNode& parent, const char* name, engine::UiKind kind, Vec2 pos, Vec2 size) {
  auto& n = parent.addChild(name, kind);
  n.rect.position = pos;
  n.rect.size = size;
  return n;
}

}  // namespace

GoldenBox::~GoldenBox() {
  if (registered_) ctx_.controllers().unregisterInstance<GoldenBox>(this);
}

client::NetView* GoldenBox::view() const { return gameObject().getComponent<client::NetView>(); }

void GoldenBox::describe(nlohmann::json& out) const {
  out["doneAdd"] = doneAdd_;
  out["canDestroy"] = canDestroy_;
  out["timer"] = timer_;
  out["cooldown"] = cooldown;
  out["claim"] = claimState_;
}

// The one golden box of the scene while it exists.
void GoldenBox::awake() { registered_ = ctx_.controllers().registerDescribed(this, "GoldenBox"); }

// The template adds the animator switched off; it starts one second after the box appears.
void GoldenBox::start() {
  invoke("Idle", 1.0, [this] {
    if (auto* anim = gameObject().getComponent<engine::Animator>()) anim->setEnabled(true);
  });
}

// spawnGoldenBox calls this on the copy it has just created. Elsewhere canDestroy_ stays false and
// update does nothing, so copies on other clients do not count down by themselves.
void GoldenBox::startLife() {
  canDestroy_ = true;
  timer_ = cooldown;
}

// With the default cooldown of 10 the shrinking starts after ten seconds of world time and the
// removal follows one second later. A touch does not reset or stop the countdown.
void GoldenBox::update() {
  if (!canDestroy_) return;
  timer_ -= ctx_.world().clock().deltaTime();
  if (timer_ <= 0) shrinkAway();
}

void GoldenBox::shrinkAway() {
  // Cleared first, or update would call this again on the next frame and schedule the removal
  // repeatedly.
  canDestroy_ = false;
  if (auto* anim = gameObject().getComponent<engine::Animator>()) {
    anim->setBool("Popup", false);
    anim->setBool("Shrink", true);
  }
  // Stops new touches on this client while the box shrinks.
  if (auto* area = gameObject().getComponent<engine::CircleCollider>()) area->setEnabled(false);
  gameObject().setLocalScale({0.6f, 0.6f, 1});
  invoke("Remove", kShrinkSeconds, [this] {
    auto* v = view();
    // Only the view's owner may take the object down over the network; any other client just
    // switches its own copy off.
    if (v && v->isMine())
      ctx_.destroyNetworked(gameObject().handle());
    else
      gameObject().setActive(false);
  });
}

void GoldenBox::hidePictures() {
  // Hides the sprites instead of deactivating the object, so the countdown and the claim's
  // callbacks still have a live box to work with.
  for (auto* sprite : gameObject().getComponentsInChildren<engine::SpriteRenderer>(true)) sprite->setVisible(false);
}

void GoldenBox::onTriggerEnter(engine::Collider& other) {
  auto* avatar = touchingAvatar(other);
  if (!avatar || doneAdd_) return;
  // Set before anything else happens, so a second avatar or a repeated entry finds the box taken.
  // Each client keeps its own flag, and isMine() below picks the one that runs the claim.
  doneAdd_ = true;
  hidePictures();
  if (avatar->isMine()) claim(*avatar);
}

// Moves claimState_ along: a guest ends at "guest" with a placeholder code and no request, while a
// member goes from "requesting" through "posting" to "posted", or to "failed" at either request.
void GoldenBox::claim(avatar::PlayerControllerNet& toucher) {
  auto& prefs = ctx_.world().prefs();
  const std::string nickname = ctx_.net().nickname();
  const auto* look = toucher.characterLook();
  const std::string picture = look ? look->idlePose : std::string();
  if (prefs.getString(ui::prefs::kPlatform) == "Guest") {
    claimState_ = "guest";
    showGoldenBoxPopup(ctx_, nickname, picture, kGuestCode, true);
    return;
  }
  const std::string email = prefs.getString(ui::prefs::kEmail);
  claimState_ = "requesting";
  // The answers may arrive after the box is destroyed, so each callback checks this reference
  // before it touches a member.
  engine::ComponentRef<GoldenBox> self(this);
  requestClaimCode(ctx_, [this, self, nickname, email, picture](const std::string& code) {
    if (!self.get()) return;  // the box went while the code travelled: the claim goes on without it
    if (code.empty()) {
      claimState_ = "failed";
      showGoldenBoxPopup(ctx_, nickname + "\n(" + email + ")", picture, kGuestCode, false);
      return;
    }
    // Shown before the form is sent, so the player has the code even if sending fails.
    showGoldenBoxPopup(ctx_, nickname + "\n(" + email + ")", picture, code, false);
    claimState_ = "posting";
    sendClaimForm(ctx_, email, code, [this, self](bool ok) {
      if (!self.get()) return;
      claimState_ = ok ? "posted" : "failed";
      if (ok) gameObject().setActive(false);
    });
  });
}

void showGoldenBoxPopup(client::ClientContext& ctx, const std::string& name, const std::string& picture,
                        const std::string& code, bool isGuest) {
  auto* safeArea = ctx.world().ui().find("CanvasRoot/SafeAreaUI");
  if (!safeArea) return;
  // At most one pop-up exists: a new one replaces the old.
  if (auto* old = safeArea->findChild("GoldenBoxPopup")) safeArea->removeChild(*old);
  auto& popup = child(*safeArea, "GoldenBoxPopup", engine::UiKind::Panel, {0, 0}, {620, 420});
  popup.sprite = "ui/panel";
  popup.sortingOrder = 30;
  child(popup, "playerImage", engine::UiKind::Image, {-190, 30}, {160, 160}).sprite = picture;
  auto& nameText = child(popup, "playerNameText", engine::UiKind::Label, {90, 100}, {380, 70});
  nameText.text = name;
  auto& codeText = child(popup, "refCodeText", engine::UiKind::Label, {90, 20}, {380, 70});
  codeText.text = code;
  auto& msg = child(popup, "msgText", engine::UiKind::Label, {0, -100}, {560, 80});
  msg.text = ctx.text().text(isGuest ? ui::TextKeys::kGBOXPROBLEM : ui::TextKeys::kGBOXMOBILE);
  auto& close = child(popup, "ButtonClose", engine::UiKind::Button, {0, -170}, {180, 52});
  close.sprite = "ui/button_normal";
  close.text = ctx.text().text(ui::TextKeys::kCLOSE);
  // The button belongs to the pop-up, so a strong reference in its handler would make the pop-up
  // keep itself alive. The lock also makes a click harmless once the pop-up is gone.
  auto popupRef = popup.weak();
  auto* root = safeArea;
  close.onClick.add([popupRef, root] {
    if (auto p = popupRef.lock()) root->removeChild(*p);
  });
  ctx.audio().PlaySound(isGuest ? ui::Sounds::kPopupInvalid : ui::Sounds::kReward);
}

bool spawnGoldenBox(client::ClientContext& ctx) {
  if (!matchRunning(ctx) || !ctx.net().inRoom()) return false;
  ctx.log().info("Spawning GoldenBox");
  auto points = ctx.world().findAllByTag("ItemSpawn", true);
  // Maps without "ItemSpawn" points fall back to the "KupangSpawn" ones; with neither, no box is
  // put out.
  if (points.empty()) points = ctx.world().findAllByTag("KupangSpawn", true);
  const std::string name = ctx.resources().propName(kGoldenBoxResource);
  if (points.empty() || name.empty()) return false;
  auto& rnd = ctx.world().random();
  // The integer range leaves out its upper end, so four points give an index from 0 to 3. The box
  // then lands up to 2 units away from that point on each axis.
  const Vec3 at = points[static_cast<size_t>(rnd.range(0, static_cast<int>(points.size())))]->position() +
                  Vec3{rnd.range(-kScatter, kScatter), rnd.range(-kScatter, kScatter), 0};
  auto box = ctx.instantiate(name, at);
  auto* obj = box.get();
  auto* golden = obj ? obj->getComponent<GoldenBox>() : nullptr;
  if (!golden) return false;
  golden->startLife();
  net::notifications(ctx).PopupNotification(ctx.text().text(ui::TextKeys::kSUCCESSFULSPAWN));
  return true;
}

void GoldenBoxBtn::describe(nlohmann::json& out) const { out["donePressed"] = donePressed_; }

void GoldenBoxBtn::awake() {
  ctx_.world().ops().addSimple(
      ops::kGoldenBoxBtnButtonPressed, [this] { ButtonPressed(); }, handle());
}

// Only the accounts the button is shown to may put a box out, also when the operation is reached otherwise.
bool mayPutOutGoldenBox(client::ClientContext& ctx) {
  // All three must hold: a stored e-mail address, its entry in the deployment's account list and
  // the stored permission set to yes.
  auto& prefs = ctx.world().prefs();
  const std::string email = prefs.getString(ui::prefs::kEmail);
  return !email.empty() && client::DeploymentSettings::listContains(ctx.settings().goldenBoxAccounts, email) &&
         prefs.getString(ui::prefs::kCanSpawnGoldenBox) == ui::prefs::kYes;
}

void GoldenBoxBtn::ButtonPressed() {
  // Other accounts get no reaction at all, not even the lobby notice.
  if (donePressed_ || !mayPutOutGoldenBox(ctx_)) return;
  if (!matchRunning(ctx_)) {
    net::notifications(ctx_).PopupNotification(ctx_.text().text(ui::TextKeys::kCANNOTSPAWNLOBBY));
    return;
  }
  // A failed spawn leaves donePressed_ false and the button in place, so the player can press
  // again.
  if (!spawnGoldenBox(ctx_)) return;
  donePressed_ = true;
  if (auto* button = ctx_.world().ui().find("CanvasRoot/SafeAreaUI/ControllerGroup/ButtonGoldenBox"))
    if (auto* parent = button->parent()) parent->removeChild(*button);
}

void registerGoldenBoxTemplate(client::ClientContext& ctx) {
  // Makes a repeated call harmless: the first registration stays.
  if (ctx.resources().has(kGoldenBoxResource)) return;
  ctx.resources().add(kGoldenBoxResource, [](client::ClientContext& c, engine::GameObject& obj) {
    obj.setTag(kGoldenBoxResource);
    engine::CircleColliderDef area;
    area.radius = 0.6f;
    // A trigger lets avatars walk through the box while still reporting the touch.
    area.isTrigger = true;
    obj.addComponent<engine::CircleCollider>(area);
    auto& shadow = c.world().create("Shadow", &obj);
    shadow.setLocalPosition({0, -0.7f, 0});
    // The sorting orders layer the parts: shadow at -1 behind the box, sparkle at 1 in front of
    // it.
    shadow.addComponent<engine::SpriteRenderer>(std::string(art::kShadow)).sortingOrder = -1;
    obj.addComponent<engine::SpriteRenderer>(std::string(art::kGoldenBox));
    obj.addComponent<engine::Animator>(art::strip("world/goldenbox_idle", 48, 48, 6)).setEnabled(false);
    auto& shine = c.world().create("Shine", &obj);
    shine.setLocalPosition({0.5f, 0.5f, 0});
    shine.addComponent<engine::SpriteRenderer>(std::string(art::kSparkle)).sortingOrder = 1;
    obj.addComponent<GoldenBox>(c);
  });
}

}  // namespace kop::world
