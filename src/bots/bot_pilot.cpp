#include "bots/bot_pilot.h"

#include <cmath>

#include "avatar/match_controls.h"
#include "bots/bot_items.h"
#include "client/context.h"
#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/ui_tree.h"
#include "engine/world.h"

namespace kop::bots {
namespace {

constexpr float kWaypointReached = 0.35f;
constexpr float kGoalReached = 0.1f;  // a rescuer's reach through the bars is a few hundredths
constexpr float kReplanDistance = 1.0f;
constexpr double kReplanSeconds = 2.0;
constexpr double kStuckSeconds = 0.6;
constexpr float kAimFreeDistance = 2.0f;  // near its goal a bot aims true, or it would never touch anyone

Vec2 rotated(Vec2 d, float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return {d.x * c - d.y * s, d.x * s + d.y * c};
}

}  // namespace

BotPilot::BotPilot(client::ClientContext& ctx, BotLevel level, std::uint64_t seed)
    : ctx_(ctx), level_(level), senses_(ctx, tuningFor(level).sightRadius), brain_(tuningFor(level), seed) {
  addItemRules(brain_);
}

void BotPilot::releaseInput() {
  auto& in = ctx_.world().input();
  in.setAxis("Horizontal", 0);
  in.setAxis("Vertical", 0);
  driving_ = false;
}

void BotPilot::frame() {
  auto* me = senses_.ownAvatar();
  if (!me) {
    if (driving_) releaseInput();
    intent_ = {};
    path_.clear();
    return;
  }
  driving_ = true;
  const double now = ctx_.now();
  if (now >= nextLook_) {
    if (auto view = senses_.look()) think(*view);
    const float reaction = brain_.tuning().reactionSeconds;
    nextLook_ = now + reaction * brain_.random().range(0.8f, 1.2f);
  }
  const Vec3 p = me->position();
  steer({p.x, p.y});
}

void BotPilot::think(const BotView& view) {
  ++looks_;
  intent_ = brain_.think(view, senses_.nav());
  const float err = brain_.tuning().aimErrorDegrees * 3.14159265f / 180.f;
  aimOffset_ = brain_.random().range(-err, err);
  auto& in = ctx_.world().input();
  if (intent_.dash) in.tap("Dash");
  if (intent_.throwBag) in.tap("Throw");
  if (intent_.grab) (void)ctx_.world().ui().press(std::string(avatar::kControllerGroupPath) + "/ButtonGrab");
  if (intent_.useItem) {
    // A thrown item flies along the stick: point it at the goal for the press.
    const Vec2 d = intent_.goal - view.self.pos;
    if (d.length() > 1e-3f) {
      in.setAxis("Horizontal", d.x / d.length());
      in.setAxis("Vertical", d.y / d.length());
    }
    (void)ctx_.world().ui().press(std::string(avatar::kControllerGroupPath) + "/ButtonItem");
  }
  if (!intent_.move) {
    path_.clear();
    return;
  }
  if (path_.empty() || (intent_.goal - plannedGoal_).length() > kReplanDistance ||
      view.now - plannedAt_ > kReplanSeconds)
    plan(view.self.pos, intent_.goal);
}

void BotPilot::plan(Vec2 from, Vec2 goal) {
  const NavGrid* nav = senses_.nav();
  path_ = nav ? nav->path(from, goal) : std::vector<Vec2>{goal};
  // A goal inside a wall's margin (pressed against the jail's bars) is walked to straight from the path's end.
  if (!path_.empty() && (path_.back() - goal).length() > 1e-3f && (path_.back() - goal).length() < 1.f)
    path_.push_back(goal);
  plannedGoal_ = goal;
  plannedAt_ = ctx_.now();
}

void BotPilot::steer(Vec2 at) {
  auto& in = ctx_.world().input();
  const double now = ctx_.now();
  while (path_.size() > 1 && (path_.front() - at).length() < kWaypointReached) path_.erase(path_.begin());
  if (!intent_.move || path_.empty() || (path_.size() == 1 && (path_.front() - at).length() < kGoalReached)) {
    in.setAxis("Horizontal", 0);
    in.setAxis("Vertical", 0);
    stuckSince_ = now;
    stuckFrom_ = at;
    return;
  }
  Vec2 dir = path_.front() - at;
  const float toGoal = (intent_.goal - at).length();
  const float len = dir.length();
  dir = dir * (1.f / len);
  if (toGoal > kAimFreeDistance) dir = rotated(dir, aimOffset_);
  // Pressed against something it cannot see in the grid (another avatar, a prop): step sideways a moment.
  if ((at - stuckFrom_).length() > 0.3f) {
    stuckFrom_ = at;
    stuckSince_ = now;
  } else if (now - stuckSince_ > kStuckSeconds && now >= sidestepUntil_ && toGoal > 1.f) {
    sidestep_ = rotated(dir, brain_.random().value01() < 0.5f ? 1.5f : -1.5f);
    sidestepUntil_ = now + 0.35;
    stuckSince_ = now;
    path_.clear();  // plan afresh at the next look
  }
  if (now < sidestepUntil_) dir = sidestep_;
  in.setAxis("Horizontal", dir.x);
  in.setAxis("Vertical", dir.y);
}

}  // namespace kop::bots
