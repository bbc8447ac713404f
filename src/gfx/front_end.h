#pragma once
// The graphical client: one window showing one client context. It hooks itself in as
// the last step of the context's frame (after network receive and stream send): pump
// window events into the engine's input and UI, keep the safe-area panel fitted, draw
// the scene and the UI, present. After each scene load it adds the scene's screens from
// content/ui/screens.json, and it registers the navigation operations ("UI.Show",
// "UI.Hide", "UI.Switch") and the display ones ("Display.SetFullscreen" true|false,
// "Display.SetResolution" W H) and the screenshot button's "ScreenshotsTaker.TakeScreenshot"
// (saved under <pictures>/Kopratu Album). Focus changes also run every "<X>.OnApplicationFocus".
// It registers the window as the context's `settings::IDisplay` (full screen and resolution of the
// settings panel). Whoever drives the context's frames (the interactive loop below, or an automation
// script) therefore gets a live window.
//
//   std::string error;
//   auto fe = gfx::FrontEnd::create(ctx, {}, error);   // nullptr + error without a display
//   ctx.start();
//   return fe->runUntilQuit();
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gfx/display_modes.h"
#include "gfx/input_router.h"
#include "gfx/label_translator.h"
#include "gfx/safe_area.h"
#include "gfx/scene_renderer.h"
#include "gfx/ui_layout.h"
#include "gfx/window.h"

namespace kop::client {
class ClientContext;
}

namespace kop::gfx {

class TextureCache;
class TextCache;
class UiRenderer;

struct FrontEndDef {
  WindowDef window;
  float safeAreaInset = 0;     // pixels kept free on every side of the window for the controls
  int maxFps = 120;            // the interactive loop sleeps to stay under this (0: no cap)
  bool touchControls = false;  // show the on-screen stick from the start (else once a finger touches)
  bool systemBrowser = false;  // pages can be handed to the system browser (social sign-in)
};

// Controls that hand the player to the system browser (social sign-in), or a group of only those.
bool needsBrowser(const engine::UiNode& node);

class FrontEnd {
 public:
  static std::unique_ptr<FrontEnd> create(client::ClientContext& ctx, const FrontEndDef& def, std::string& error);
  ~FrontEnd();
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  // Events, layout, draw and present: what the frame hook runs.
  void frame();
  // Draws the current state and saves it as a PNG; "" on success, else the reason.
  std::string screenshot(const std::string& path);
  // Runs the context in real time until the window closes; returns the exit code.
  int runUntilQuit();

  bool quitRequested() const { return quit_; }
  void requestQuit() { quit_ = true; }
  Window& window() { return *window_; }
  InputRouter& input() { return *input_; }
  const UiLayout& layout() const { return layout_; }
  // Whether a node is drawn and takes input beyond its own visibility (see UiLayout::setFilter).
  bool shows(const engine::UiNode& node) const;
  void translateShown(engine::UiTree& ui);
  float sizeFactor(const engine::UiNode& node) const;
  // The thumb-sized touch controls are on: asked for, or a finger touched the window.
  bool touchControls() const;
  const SceneDrawStats& lastStats() const { return stats_; }
  std::uint64_t framesDrawn() const { return framesDrawn_; }
  bool windowFocused() const { return input_->windowFocused(); }
  // Called when the window gains (true) or loses (false) focus.
  std::function<void(bool)> onFocusChanged;

 private:
  FrontEnd(client::ClientContext& ctx, const FrontEndDef& def);
  void pumpEvents();
  void draw();
  void followLanguage();
  void loadScreens(const std::string& scene);
  void installOperations();
  void forwardFocus(bool focused);

  client::ClientContext& ctx_;
  FrontEndDef def_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<TextureCache> textures_;
  std::unique_ptr<TextCache> texts_;
  std::unique_ptr<SceneRenderer> scene_;
  std::unique_ptr<UiRenderer> ui_;
  std::unique_ptr<InputRouter> input_;
  UiLayout layout_;
  double lastLogFlush_ = 0;
  std::unique_ptr<LabelTranslator> labels_;  // layout text keys, translated when first shown
  SafeAreaUI safeArea_;
  std::unique_ptr<WindowDisplay> display_;  // the settings screens' view of the window
  SceneDrawStats stats_;
  std::string language_;
  std::uint64_t hook_ = 0;
  std::uint64_t sceneListener_ = 0;
  std::uint64_t framesDrawn_ = 0;
  bool quit_ = false;
};

}  // namespace kop::gfx
