/*
 * Shows a phrase or an emote picture in a bubble on an avatar and takes it away after a time. The
 * display and close handlers are registered as RPCs in awake and switch child objects found by
 * path. Each display restarts the timer through open, but only the owner's copy counts it down in
 * update and then sends the close call to all. The other copies therefore keep their bubble until
 * that call reaches them.
 */
#include "comms/wheel/emote_bubble.h"

#include <nlohmann/json.hpp>

#include "avatar/player_controller_net.h"
#include "avatar/world_ui.h"
#include "client/context.h"
#include "client/net_view.h"
#include "client/resources.h"
#include "comms/wheel/wheel_calls.h"
#include "comms/wheel/wheel_emote_chat.h"
#include "economy/catalogs/catalogs.h"
#include "engine/game_object.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "rules/side.h"
#include "ui/audio_manager.h"
#include "ui/sound_names.h"

namespace kop::comms {
namespace {

constexpr float kBubbleScale = 0.01f;

// Follows a path such as "EmoteQuickchatCanvas/Emote" one child name at a time and gives null as
// soon as a name is missing, so callers test the result.
engine::GameObject* part(engine::GameObject& avatar, std::string_view path) {
  engine::GameObject* at = &avatar;
  std::size_t start = 0;
  while (at && start <= path.size()) {
    const auto end = path.find('/', start);
    at = at->findChild(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return at;
}

}  // namespace

void EmoteBubble::awake() {
  if (auto* view = gameObject().getComponent<client::NetView>()) {
    view->registerRpc(calls::kDisplayQuickchat, this, &EmoteBubble::DisplayQuickchat);
    view->registerRpc(calls::kDisplayEmote, this, &EmoteBubble::DisplayEmote);
    view->registerRpc(calls::kCloseEmoteCanvas, this, &EmoteBubble::CloseEmoteCanvas);
  }
}

bool EmoteBubble::mine() const {
  const auto* view = gameObject().getComponent<client::NetView>();
  return view && view->isMine();
}

void EmoteBubble::open() {
  shown_ = true;
  // A new phrase or emote during a running bubble gets the full time again.
  emoteTimer = emoteCooldown;
  if (auto* canvas = part(gameObject(), "EmoteQuickchatCanvas")) canvas->setActive(true);
  // Only the owner's client plays the sound, though the bubble opens on each client that gets the
  // call.
  if (mine()) ctx_.audio().PlaySound(ui::Sounds::kChatEmote);
}

void EmoteBubble::DisplayQuickchat(const std::string& teks) {
  open();
  shownText_ = teks;
  shownEmote_.clear();
  if (auto* box = part(gameObject(), "EmoteQuickchatCanvas/Quickchat")) box->setActive(true);
  if (auto* t = part(gameObject(), "EmoteQuickchatCanvas/Quickchat/QuickchatText"))
    if (auto* text = t->getComponent<avatar::WorldText>()) text->text = teks;
  if (auto* emote = part(gameObject(), "EmoteQuickchatCanvas/Emote")) emote->setActive(false);
}

void EmoteBubble::DisplayEmote(const std::string& emoteID) {
  open();
  shownText_.clear();
  if (auto* box = part(gameObject(), "EmoteQuickchatCanvas/Quickchat")) box->setActive(false);
  const auto* entry = ctx_.catalogs().emotes.emoteList.find(emoteID);
  if (!entry) return;
  shownEmote_ = emoteID;
  auto* canvas = part(gameObject(), "EmoteQuickchatCanvas");
  // A flipable emote leaves the canvas scale alone. For the others it depends on the facing: on an
  // avatar facing right, the mirrored parent times -0.01 gives a positive width again. Without a
  // player component the avatar counts as facing left.
  if (entry->flipable) {
    canEmoteFlip = true;
  } else if (canvas) {
    canEmoteFlip = false;
    const auto* player = gameObject().getComponent<avatar::PlayerControllerNet>();
    const bool right = player && player->facingRight();
    // The avatar mirrors its children when it faces right; the bubble mirrors back so the picture reads.
    canvas->setLocalScale({right ? -kBubbleScale : kBubbleScale, kBubbleScale, kBubbleScale});
  }
  if (auto* emote = part(gameObject(), "EmoteQuickchatCanvas/Emote")) {
    if (auto* sprite = emote->getComponent<engine::SpriteRenderer>()) sprite->sprite = entry->displayImage;
    emote->setActive(true);
  }
}

// The loop over the lobby slots ends at the first index for which slotAt gives null; an avatar
// whose tag names no side skips it.
void EmoteBubble::CloseEmoteCanvas() {
  shown_ = false;
  shownText_.clear();
  shownEmote_.clear();
  if (auto* canvas = part(gameObject(), "EmoteQuickchatCanvas")) {
    canvas->setActive(false);
    // Undoes the mirroring DisplayEmote may have set, so the next bubble starts from the plain
    // scale.
    canvas->setLocalScale({kBubbleScale, kBubbleScale, kBubbleScale});
  }
  if (auto* box = part(gameObject(), "EmoteQuickchatCanvas/Quickchat")) box->setActive(false);
  if (auto* emote = part(gameObject(), "EmoteQuickchatCanvas/Emote")) emote->setActive(false);
  canEmoteFlip = false;
  // The phrase's pop-ups on this side's lobby slots close with the bubble.
  if (auto side = rules::parseTeam(gameObject().tag()))
    if (auto* game = ctx_.controllers().get<match::GameManager>())
      for (int i = 0; auto* slot = game->slotAt(*side, i); ++i) slot->CloseQuickchat();
}

void EmoteBubble::update() {
  const float dt = world().clock().deltaTime();
  // Limited to the owner so that the close call comes from one client and not from each one
  // showing the bubble.
  if (!shown_ || !mine()) return;
  // The close goes out one update after the time runs out: 0.01 s left and a 0.016 s step give
  // -0.006, and the next update sends it.
  if (emoteTimer > 0) {
    emoteTimer -= dt;
    return;
  }
  emoteTimer = 0;
  if (auto* view = gameObject().getComponent<client::NetView>())
    view->rpc(calls::kCloseEmoteCanvas, net::RpcTarget::All);
  if (auto* wheel = ctx_.controllers().get<WheelEmoteChat>()) wheel->setPcWheelButtonInteractable(true);
}

// Text and emote are both empty while the bubble is closed.
void EmoteBubble::describe(nlohmann::json& out) const {
  out["shown"] = shown_;
  out["text"] = shownText_;
  out["emote"] = shownEmote_;
  out["emoteTimer"] = emoteTimer;
  out["canEmoteFlip"] = canEmoteFlip;
}

// Adds the component by extending the two character resources by name; the lambda captures nothing
// and uses the context it is handed.
void addBubbleToAvatars(client::ClientContext& ctx) {
  for (const char* name : {"CharRobber", "CharPolice"})
    ctx.resources().extend(name,
                           [](client::ClientContext& c, engine::GameObject& obj) { obj.addComponent<EmoteBubble>(c); });
}

}  // namespace kop::comms
