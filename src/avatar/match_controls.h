#pragma once
// The in-match on-screen controls one client has (one control group per client, from content/ui/match_hud.json),
// found by name under "CanvasRoot/SafeAreaUI/ControllerGroup". Every avatar looks them up; only the owner's
// avatar binds actions to them. A node that is absent is logged once per lookup and skipped by every user.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui_node.h"

namespace spdlog {
class logger;
}
namespace kop::engine {
class UiTree;
}

namespace kop::avatar {

inline constexpr const char* kCanvasRootPath = "CanvasRoot";
inline constexpr const char* kSafeAreaPath = "CanvasRoot/SafeAreaUI";
inline constexpr const char* kControllerGroupPath = "CanvasRoot/SafeAreaUI/ControllerGroup";

// The end-of-match panels, siblings of the control group.
inline constexpr const char* kRobberWinPanel = "RobberWinPanel";
inline constexpr const char* kRobberLosePanel = "RobberLosePanel";
inline constexpr const char* kPoliceWinPanel = "PoliceWinPanel";
inline constexpr const char* kPoliceLosePanel = "PoliceLosePanel";

using UiRef = std::weak_ptr<engine::UiNode>;

struct MatchControls {
  UiRef canvasRoot;
  UiRef controllerGroup;
  UiRef movementJoystick;
  UiRef buttonDash;
  UiRef buttonItem;
  UiRef buttonGrab;
  UiRef togglePet;
  UiRef hearingOn, hearingOff, voiceOn, voiceOff;
  UiRef wheelButton;
  UiRef buttonInteract;
  std::vector<std::string> missing;  // names that were not found

  // Looks everything up; logs one line naming what is missing.
  static MatchControls find(engine::UiTree& ui, spdlog::logger& log);
};

// The node behind a reference, or nullptr once it has left the tree (or was never found).
inline engine::UiNode* node(const UiRef& ref) { return ref.lock().get(); }

inline void setVisible(const UiRef& ref, bool visible) {
  if (auto n = ref.lock()) n->setVisible(visible);
}

}  // namespace kop::avatar
