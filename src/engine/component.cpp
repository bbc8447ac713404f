/*
 * Handles a component's enabled state and passes its timed tasks and named timers to the world's
 * scheduler. Each scheduler call carries the object's handle and this component's id, which
 * identify the owner when starting, stopping or querying. The world is reached through the owning
 * object, so these calls need object_ to be set.
 */
#include "engine/component.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "engine/game_object.h"
#include "engine/world.h"

namespace kop::engine {

World& Component::world() const { return object_->world(); }
ObjectHandle Component::handle() const { return object_->handle(); }

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Otherwise only the flag changes. It is stored before this call, so the world already sees the
  // new state.
  if (object_ && awoken_ && !destroyed_ && object_->activeInHierarchy())
    world().componentEnabledChanged(*this, enabled);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::describe(nlohmann::json&) const {}

TaskHandle Component::startTask(Task task) {
  // Like the engine the game was designed on: an inactive object cannot run timed tasks.
  if (!object_->activeInHierarchy() || destroyed_) {
    world().log().warn("{}: {} on inactive '{}' cannot start a timed task", world().name(), typeName(),
                       object_->name());
    // The task is dropped unstarted and the caller gets an empty handle.
    return {};
  }
  return world().scheduler().start({handle(), id_}, std::move(task));
}
void Component::stopAllTasks() { world().scheduler().stopTasks({handle(), id_}); }

TimerHandle Component::invoke(std::string name, double delaySeconds, std::function<void()> fn) {
  // Unlike startTask(), this does not check for an active object.
  return world().scheduler().invoke({handle(), id_}, std::move(name), delaySeconds, std::move(fn));
}
TimerHandle Component::invokeRepeating(std::string name, double delaySeconds, double intervalSeconds,
                                       std::function<void()> fn) {
  return world().scheduler().invokeRepeating({handle(), id_}, std::move(name), delaySeconds, intervalSeconds,
                                             std::move(fn));
}
void Component::cancelInvoke(std::string_view name) { world().scheduler().cancelInvoke({handle(), id_}, name); }
void Component::cancelInvoke() { world().scheduler().cancelInvokes({handle(), id_}); }
bool Component::isInvoking(std::string_view name) const {
  return world().scheduler().isInvoking({handle(), id_}, name);
}

}  // namespace kop::engine
