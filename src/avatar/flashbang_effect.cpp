/*
 * Fades a white overlay in and out over the whole canvas. Explode starts the fade-in and the stay
 * time; update moves the alpha, counts the stay down and then reuses the same fade fields for the
 * way out. `explode` is true only until the stay ends, so it is already false during the fade-out.
 */
#include "avatar/flashbang_effect.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "client/controllers.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "ui/audio_manager.h"

namespace kop::avatar {

FlashbangEffect::~FlashbangEffect() { ctx_.controllers().unregisterInstance(this); }

void FlashbangEffect::describe(nlohmann::json& out) const {
  out["explode"] = explode;
  out["stayTimer"] = stayTimer;
  out["alpha"] = alpha();
  out["flashes"] = flashes_;
}

void FlashbangEffect::awake() {
  // When the registration is refused, this instance builds no overlay.
  if (!ctx_.controllers().registerDescribed(this, "FlashbangEffect")) return;
  auto& ui = ctx_.world().ui();
  if (!ui.find(kFlashOverlayPath))
    if (auto* root = ui.find("CanvasRoot")) {
      auto& overlay = root->addChild("FlashOverlay", engine::UiKind::Image);
      overlay.sprite = "fx/flash";
      overlay.color = engine::Color{1, 1, 1, 0};
      overlay.sortingOrder = 100;
      overlay.rect.anchorMin = {0, 0};
      overlay.rect.anchorMax = {1, 1};
      overlay.rect.size = {0, 0};
      // The overlay sorts high and covers the canvas, so it must not take input meant for the
      // controls below.
      overlay.setInteractable(false);
      overlay.setVisible(false);
    }
}

float FlashbangEffect::alpha() const {
  const auto* n = ctx_.world().ui().find(kFlashOverlayPath);
  return n ? n->alpha() : 0.f;
}

void FlashbangEffect::setAlpha(float a) {
  if (auto* n = ctx_.world().ui().find(kFlashOverlayPath)) {
    n->setAlpha(a);
    n->setVisible(a > 0);
  }
}

void FlashbangEffect::Explode() {
  // The stay time runs from here and includes the fade-in: with the defaults the screen is fully
  // white from 0.15 s to 2 s and clear again at about 3 s.
  stayTimer = stayDuration;
  ctx_.audio().PlaySound(ui::Sounds::kFlashbang);
  ++flashes_;
  // A flash during the fade-out also comes through here and starts again from alpha 0.
  if (!explode) {
    setAlpha(0);
    fadeFrom_ = 0;
    fadeTo_ = 1;
    fadeTime_ = 0;
    fadeDuration_ = fadeInDuration;
  }
  explode = true;
}

void FlashbangEffect::update() {
  const float dt = ctx_.world().clock().deltaTime();
  // A zero duration means no fade was started, and the check also guards the division below.
  if (fadeDuration_ > 0 && fadeTime_ < fadeDuration_) {
    fadeTime_ += dt;
    setAlpha(fadeFrom_ + (fadeTo_ - fadeFrom_) * std::min(1.f, fadeTime_ / fadeDuration_));
  }
  if (!explode) return;
  stayTimer -= dt;
  if (stayTimer > 0) return;
  stayTimer = 0;
  // Starting from the current alpha avoids a jump if the stay ends before the fade-in does.
  fadeFrom_ = alpha();
  fadeTo_ = 0;
  fadeTime_ = 0;
  fadeDuration_ = fadeOutDuration;
  explode = false;
}

void addFlashbangEffect(client::ClientContext& ctx) {
  auto& holder = ctx.world().create("FlashbangEffect");
  holder.addComponent<FlashbangEffect>(ctx);
}

}  // namespace kop::avatar
