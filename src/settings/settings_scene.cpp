/*
 * Builds the settings objects of a scene and ties them together. For the menu, the layout is
 * merged first, then the manager is created with the paths of the toggles it handles, and the
 * panel components follow. A map scene gets the manager and the in-match panel without loading a
 * layout here, because that panel binds itself later from update.
 */
#include "settings/settings_scene.h"

#include <spdlog/spdlog.h>

#include "client/context.h"
#include "engine/game_object.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/screen_loader.h"
#include "settings/game_settings_manager.h"
#include "settings/language_panel.h"
#include "settings/settings_panels.h"

namespace kop::settings {

namespace {
constexpr const char* kSafeArea = "CanvasRoot/SafeAreaUI";
constexpr const char* kMenuSoundToggle = "CanvasRoot/SafeAreaUI/P_MainMenu/ToggleMute";
constexpr const char* kMenuVibrateToggle = "CanvasRoot/SafeAreaUI/P_MainMenu/ToggleVibrate";

// The canvas has to exist before the merge, which places the layout under kSafeArea. A failed
// merge is logged and setup goes on, with the panel left unbound while its node is missing.
void loadPanel(client::ClientContext& ctx, const char* file) {
  net::ensureCanvas(ctx.world());
  if (auto st = net::mergeScreen(ctx.world(), file, kSafeArea); !st) ctx.log().error("settings layout: {}", st.message);
}
}  // namespace

void setUpMenuSettings(client::ClientContext& ctx) {
  loadPanel(ctx, "settings_menu.json");
  auto& world = ctx.world();
  const std::string panel = kMenuPanel;
  auto& obj = world.create("GameSettingsManager");
  auto& manager = obj.addComponent<GameSettingsManager>(
      ctx, std::vector<GameSettingsManager::MuteToggle>{{kMenuSoundToggle, true}, {panel + "/MuteToggle", false}},
      std::vector<std::string>{kMenuVibrateToggle, panel + "/VibrateToggle"});
  // The main menu's own sound and vibration switches act through the manager.
  const auto h = obj.handle();
  // Looked up once, so the menu's own screen must already be in the tree; a toggle added later
  // gets no handler here. The handler is registered with the handle of the object that owns
  // `manager`, which it captures by reference.
  if (auto* t = world.ui().find(kMenuSoundToggle))
    t->onValueChanged.add([&manager](engine::UiNode&) { manager.Mute(); }, h);
  if (auto* t = world.ui().find(kMenuVibrateToggle))
    t->onValueChanged.add([&manager](engine::UiNode&) { manager.Vibrate(); }, h);
  world.create("MainMenuSettings").addComponent<MainMenuSettings>(ctx);
  world.create("LanguagePanel").addComponent<LanguagePanel>(ctx);
}

void setUpMapSettings(client::ClientContext& ctx) {
  // The in-match panel's layout comes with the graphical client's screens; the panel binds it when it
  // appears. Without a window the map scene has the manager only.
  auto& world = ctx.world();
  const std::string panel = kIngamePanel;
  auto& manager = world.create("GameSettingsManager")
                      .addComponent<GameSettingsManager>(
                          ctx, std::vector<GameSettingsManager::MuteToggle>{{panel + "/MuteToogle", false}},
                          std::vector<std::string>{panel + "/VibrateToggle"});
  // Called on the manager directly, so stored audio settings take effect without waiting for the
  // panel to appear.
  manager.RetriggerAudioSetting();
  world.create("IngameSettings").addComponent<IngameSettings>(ctx);
}

}  // namespace kop::settings
