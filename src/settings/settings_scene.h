#pragma once
// Puts the settings into a scene: the panel's layout, the scene's settings manager and the panel.
namespace kop::client {
class ClientContext;
}

namespace kop::settings {

// "MainMenu": the settings panel (content/ui/settings_menu.json) and the menu's sound and vibration toggles.
void setUpMenuSettings(client::ClientContext& ctx);
// Map scenes: the manager, whose stored levels are re-applied as the in-room lobby starts with the scene,
// and the in-match panel, bound once its layout (content/ui/settings_ingame.json) is on the screen.
void setUpMapSettings(client::ClientContext& ctx);

}  // namespace kop::settings
