/*
 * Turns component callbacks into lines of text in a vector that the test owns, so a test can check
 * which calls came, how often and in what order. The vector is held by reference and must outlive
 * each recorder, including the calls made while a world is torn down.
 */
#pragma once
// A component that writes every lifecycle call it gets into a shared log, for order checks.
#include <string>
#include <vector>

#include "engine/collider.h"
#include "engine/component.h"
#include "engine/game_object.h"

namespace kop::engine::testing {

// The tag names the receiver and the part after the colon the other object: with the tag "A",
// entering Mud gives "A.triggerEnter:Mud".
class Recorder : public Component {
 public:
  Recorder(std::vector<std::string>& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  std::string_view typeName() const override { return "Recorder"; }
  void awake() override { put("awake"); }
  void onEnable() override { put("onEnable"); }
  void start() override { put("start"); }
  void update() override { put("update"); }
  void lateUpdate() override { put("lateUpdate"); }
  void fixedUpdate() override { put("fixedUpdate"); }
  void onDisable() override { put("onDisable"); }
  void onDestroy() override { put("onDestroy"); }
  void onTriggerEnter(Collider& o) override { put("triggerEnter:" + o.gameObject().name()); }
  void onTriggerStay(Collider& o) override { put("triggerStay:" + o.gameObject().name()); }
  void onTriggerExit(Collider& o) override { put("triggerExit:" + o.gameObject().name()); }
  void onCollisionEnter(Collider& o) override { put("collisionEnter:" + o.gameObject().name()); }
  void onCollisionExit(Collider& o) override { put("collisionExit:" + o.gameObject().name()); }

 private:
  // An empty tag leaves out the dot as well, so a lone recorder logs plain "awake".
  void put(const std::string& what) { log_.push_back(tag_.empty() ? what : tag_ + "." + what); }
  std::vector<std::string>& log_;
  std::string tag_;
};

// Compares whole entries, so "A.triggerEnter:Mud" does not count a line for an object called
// "Mud2".
inline int count(const std::vector<std::string>& log, const std::string& entry) {
  int n = 0;
  for (auto& e : log) n += e == entry ? 1 : 0;
  return n;
}

}  // namespace kop::engine::testing
