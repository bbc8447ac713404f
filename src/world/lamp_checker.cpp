/*
 * Decides once, in start, whether the spotlight object is active; a preference changed later has
 * no effect on it.
 */
#include "world/lamp_checker.h"

#include <nlohmann/json.hpp>

#include "client/context.h"
#include "engine/world.h"
#include "ui/preference_keys.h"

namespace kop::world {

bool spotlightShown(int eventHolloween, const std::string& scene) {
  return eventHolloween == 1 && scene == kSpotlightScene;
}

void LampChecker::describe(nlohmann::json& out) const { out["spotlight"] = shown_; }

void LampChecker::start() {
  shown_ = spotlightShown(ctx_.world().prefs().getInt(ui::prefs::kEventHolloween.key), ctx_.sceneName());
  // shown_ keeps the decision for describe even when the handle yields no object.
  if (auto* s = spotlight_.get()) s->setActive(shown_);
}

}  // namespace kop::world
