/*
 * Resolves fixed UI paths into weak references in one pass and gathers the labels of absent nodes,
 * so a partial layout costs one warning and not a failure. The references do not keep nodes alive,
 * so users must lock them at each use.
 */
#include "avatar/match_controls.h"

#include <spdlog/spdlog.h>

#include "engine/ui_tree.h"

namespace kop::avatar {

MatchControls MatchControls::find(engine::UiTree& ui, spdlog::logger& log) {
  MatchControls c;
  auto grab = [&](UiRef& ref, const std::string& path, const std::string& label) {
    if (engine::UiNode* n = ui.find(path)) {
      ref = n->weak();
    } else {
      // The reference stays empty, so node() gives nullptr and setVisible() does nothing.
      c.missing.push_back(label);
    }
  };
  grab(c.canvasRoot, kCanvasRootPath, kCanvasRootPath);
  grab(c.controllerGroup, kControllerGroupPath, "ControllerGroup");
  // Full paths are used, so a missing group puts every control below it on the list too.
  const std::string g = std::string(kControllerGroupPath) + "/";
  grab(c.movementJoystick, g + "MovementJoystick", "MovementJoystick");
  grab(c.buttonDash, g + "ButtonDash", "ButtonDash");
  grab(c.buttonItem, g + "ButtonItem", "ButtonItem");
  grab(c.buttonGrab, g + "ButtonGrab", "ButtonGrab");
  grab(c.togglePet, g + "TogglePet", "TogglePet");
  grab(c.hearingOn, g + "HearingOn", "HearingOn");
  grab(c.hearingOff, g + "HearingOff", "HearingOff");
  grab(c.voiceOn, g + "VoiceOn", "VoiceOn");
  grab(c.voiceOff, g + "VoiceOff", "VoiceOff");
  grab(c.wheelButton, g + "WheelButton", "WheelButton");
  grab(c.buttonInteract, g + "ButtonInteract", "ButtonInteract");
  if (!c.missing.empty()) {
    std::string list;
    for (const auto& m : c.missing) list += (list.empty() ? "" : ", ") + m;
    log.warn("avatar: on-screen controls missing, skipped: {}", list);
  }
  return c;
}

}  // namespace kop::avatar
