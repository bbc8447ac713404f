/*
 * Turns named parameters and elapsed time into a sprite sheet frame index. An animation set maps
 * clip names to frame lists; the animator derives a clip name from its booleans, looks it up in
 * its set and indexes the frames by its clip clock. update() feeds that clock the world's frame
 * time through advance(), and a change of the chosen name puts it back to zero. Triggers are kept
 * apart and do not affect the clip.
 */
#include "engine/animator.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/game_object.h"
#include "engine/world.h"

namespace kop::engine {

// ---- animation sets

const AnimationClip* AnimationSet::clip(std::string_view clipName) const {
  // The map's transparent comparator lets a string_view be looked up without building a string.
  // The returned pointer points into the map, so it is valid only while the set lives.
  auto it = clips.find(clipName);
  return it == clips.end() ? nullptr : &it->second;
}

std::shared_ptr<const AnimationSet> AnimationSet::standard(std::string name, int framesPerRow, float fps) {
  auto set = std::make_shared<AnimationSet>();
  // The sheet must be copied first, because the next line moves from `name`.
  set->sheet = name;
  set->name = std::move(name);
  const char* rows[] = {"idle", "run", "dash", "fall"};
  for (int r = 0; r < 4; ++r) {
    AnimationClip c;
    c.fps = fps;
    // With 4 frames per row, "run" (r = 1) gets 4 to 7 and "fall" (r = 3) gets 12 to 15.
    for (int f = 0; f < framesPerRow; ++f) c.frames.push_back(r * framesPerRow + f);
    set->clips[rows[r]] = std::move(c);
  }
  return set;
}

std::shared_ptr<const AnimationSet> AnimationSet::fromJson(const nlohmann::json& j, Status* status) {
  auto failWith = [&](std::string why) -> std::shared_ptr<const AnimationSet> {
    if (status) *status = Status::failure(std::move(why));
    return nullptr;
  };
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string())
    return failWith("animation set without a \"name\"");
  try {
    const std::string name = j["name"];
    if (!j.contains("clips")) {
      auto std = standard(name, j.value("framesPerRow", 4), j.value("fps", 8.f));
      // standard() returns a pointer to const, so the fields below are changed on a copy.
      auto copy = std::make_shared<AnimationSet>(*std);
      copy->sheet = j.value("sheet", name);
      copy->frameWidth = j.value("frameWidth", 64);
      copy->frameHeight = j.value("frameHeight", 64);
      if (status) *status = Status::success();
      return copy;
    }
    auto set = std::make_shared<AnimationSet>();
    set->name = name;
    set->sheet = j.value("sheet", name);
    set->frameWidth = j.value("frameWidth", 64);
    set->frameHeight = j.value("frameHeight", 64);
    for (auto& [clipName, c] : j["clips"].items()) {
      AnimationClip clip;
      clip.frames = c.at("frames").get<std::vector<int>>();
      clip.fps = c.value("fps", 8.f);
      clip.loop = c.value("loop", true);
      // Written as a negated test so that NaN fails too. One bad clip rejects the whole set.
      if (clip.frames.empty() || !(clip.fps > 0)) return failWith("clip '" + clipName + "' of '" + name + "' is empty");
      set->clips[clipName] = std::move(clip);
    }
    if (status) *status = Status::success();
    return set;
  } catch (const nlohmann::json::exception& e) {
    // A missing "frames" or a field of the wrong type ends here, as a null set plus the reason in
    // `status`.
    return failWith(std::string("bad animation set: ") + e.what());
  }
}

// ---- animator

void Animator::setBool(std::string_view name, bool value) {
  bools_[std::string(name)] = value;
  clipMayHaveChanged();
}

bool Animator::getBool(std::string_view name) const {
  auto it = bools_.find(name);
  // A parameter that was never set reads as false.
  return it != bools_.end() && it->second;
}

// Setting a trigger again before it is consumed has no further effect, since the set holds each
// name once.
void Animator::setTrigger(std::string_view name) { triggers_.insert(std::string(name)); }
void Animator::resetTrigger(std::string_view name) {
  if (auto it = triggers_.find(name); it != triggers_.end()) triggers_.erase(it);
}
bool Animator::isTriggerSet(std::string_view name) const { return triggers_.count(name) > 0; }
bool Animator::consumeTrigger(std::string_view name) {
  auto it = triggers_.find(name);
  if (it == triggers_.end()) return false;
  triggers_.erase(it);
  return true;
}

void Animator::setAnimationSet(std::shared_ptr<const AnimationSet> set) {
  // Passing the current set again keeps the clip clock running.
  if (set == set_) return;
  set_ = std::move(set);
  clipTime_ = 0;
}

std::string_view Animator::currentClipName() const {
  if (getBool("Fall")) return "fall";
  if (getBool("Dash")) return "dash";
  if (getBool("Run")) return "run";
  return "idle";
}

const AnimationClip* Animator::currentClip() const {
  if (!set_) return nullptr;
  if (const AnimationClip* c = set_->clip(currentClipName())) return c;
  // A set without the chosen clip shows "idle" instead; without that too, the result is null.
  return set_->clip("idle");
}

int Animator::currentFrame() const {
  const AnimationClip* c = currentClip();
  if (!c || c->frames.empty()) return -1;
  const auto n = static_cast<long long>(c->frames.size());
  // At 0.6 s and 8 fps this is floor(4.8) = 4. With 4 frames a looping clip wraps to 0, while a
  // non-looping one holds at 3.
  long long i = static_cast<long long>(std::floor(clipTime_ * c->fps));
  i = c->loop ? i % n : std::min(i, n - 1);
  return c->frames[static_cast<std::size_t>(i)];
}

void Animator::clipMayHaveChanged() {
  const std::string_view now = currentClipName();
  if (now != lastClip_) {
    lastClip_ = std::string(now);
    clipTime_ = 0;
  }
}

void Animator::advance(float dt) {
  // Checked before adding dt, so a new clip starts at dt and not at the old clip's time plus dt.
  clipMayHaveChanged();
  clipTime_ += dt;
  // Keep the clock small on long idles so float precision does not freeze the frame.
  if (const AnimationClip* c = currentClip(); c && c->loop && c->fps > 0 && !c->frames.empty()) {
    const float period = static_cast<float>(c->frames.size()) / c->fps;
    // For 4 frames at 8 fps the period is 0.5 s, so the clock wraps once past 500 s; fmod keeps
    // the position within the loop.
    if (clipTime_ > period * 1000) clipTime_ = std::fmod(clipTime_, period);
  }
}

void Animator::update() { advance(world().clock().deltaTime()); }

void Animator::describe(nlohmann::json& out) const {
  out["set"] = set_ ? set_->name : "";
  out["clip"] = std::string(currentClipName());
  out["frame"] = currentFrame();
  for (auto& [k, v] : bools_) out["bools"][k] = v;
}

}  // namespace kop::engine
