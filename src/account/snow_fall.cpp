/*
 * Drifts snowflake sprites down past the camera and decides, by one delayed look at a stored
 * preference, whether they show. The enabler calls Play or Stop on the SnowFall of its own game
 * object; Play creates the flakes, update lowers their offsets, and place adds the camera position
 * to get a world position. Offsets are relative to the camera, so the snow moves along with the
 * view.
 */
#include "account/snow_fall.h"

#include <cmath>

#include "client/context.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"
#include "ui/preference_keys.h"

namespace kop::account {
namespace {

constexpr float kAspect = 16.0f / 9.0f;
constexpr int kSnowSortingOrder = 500;

}  // namespace

void SnowFall::describe(nlohmann::json& out) const {
  out["playing"] = playing_;
  out["flakes"] = flakes_.size();
}

void SnowFall::place(Flake& f) {
  auto* obj = world().get(f.object);
  if (!obj) return;
  const Vec3 cam = world().camera().position();
  // Sway goes into the drawn position only, not into the stored offset, so it cannot add up over
  // time: a flake stays within 0.3 units of its column.
  const float sway = 0.3f * std::sin(clock_ * 1.3f + f.sway);
  obj->setPosition({cam.x + f.offset.x + sway, cam.y + f.offset.y, 0});
}

void SnowFall::Play() {
  if (playing_) return;
  playing_ = true;
  auto& random = world().random();
  // One unit more than the camera's half height, so flakes wrap outside that height: with an
  // orthographicSize of 5, halfH is 6 and halfW about 10.67.
  const float halfH = world().camera().orthographicSize + 1, halfW = halfH * kAspect;
  for (int i = 0; i < flakeCount; ++i) {
    auto& obj = world().create("Snowflake", &gameObject());
    auto& sprite = obj.addComponent<engine::SpriteRenderer>("fx/snowflake");
    sprite.sortingOrder = kSnowSortingOrder;
    const float size = random.range(0.35f, 0.8f);
    obj.setLocalScale({size, size, 1});
    flakes_.push_back({obj.handle(),
                       {random.range(-halfW, halfW), random.range(-halfH, halfH)},
                       random.range(0.8f, 2.0f),
                       random.range(0.f, 6.28f)});
  }
  for (auto& f : flakes_) place(f);
}

void SnowFall::Stop() {
  playing_ = false;
  for (auto& f : flakes_) world().destroy(f.object);
  flakes_.clear();
}

void SnowFall::update() {
  if (!playing_) return;
  const float dt = world().clock().deltaTime();
  clock_ += dt;
  const float halfH = world().camera().orthographicSize + 1, halfW = halfH * kAspect;
  for (auto& f : flakes_) {
    f.offset.y -= f.speed * dt;
    // A flake that left the bottom of the view comes back at the top, so the view never runs out of snow.
    if (f.offset.y < -halfH) f.offset.y += 2 * halfH;
    if (f.offset.x > halfW) f.offset.x -= 2 * halfW;
    place(f);
  }
}

void SnowFallEnabler::describe(nlohmann::json& out) const {
  out["enable"] = enable;
  out["decided"] = decided_;
}

void SnowFallEnabler::start() {
  invoke("CheckSnow", 2.0, [this] {
    decided_ = true;
    // Only the exact text "true" turns the snow on; any other stored text stops it.
    enable = world().prefs().getString(ui::prefs::kCristmasEvent) == "true";
    auto* snow = gameObject().getComponent<SnowFall>();
    if (!snow) return;
    if (enable)
      snow->Play();
    else
      snow->Stop();
  });
}

void addSnowFall(client::ClientContext& ctx) {
  auto& obj = ctx.world().create("SnowFall");
  // Both components must sit on one object, because the enabler looks for SnowFall on its own.
  obj.addComponent<SnowFall>();
  obj.addComponent<SnowFallEnabler>(ctx);
}

}  // namespace kop::account
