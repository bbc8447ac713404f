#include "gfx/front_end.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "gfx/display_modes.h"
#include "gfx/gfx_operations.h"
#include "gfx/pictures_dir.h"
#include "gfx/screen_layouts.h"
#include "gfx/screenshot.h"
#include "gfx/text_cache.h"
#include "gfx/texture_cache.h"
#include "gfx/ui_renderer.h"
#include "net/net_operations.h"
#include "ui/preference_keys.h"

namespace kop::gfx {

namespace {
// After the context's own post-frame hooks (network receive 100, stream send 200).
constexpr int kDrawHookOrder = 1000;

float scrollOf(const engine::UiNode& n, void* user) { return static_cast<UiState*>(user)->scrollOf(n); }
}  // namespace

FrontEnd::FrontEnd(client::ClientContext& ctx, const FrontEndDef& def) : ctx_(ctx), def_(def) {}

std::unique_ptr<FrontEnd> FrontEnd::create(client::ClientContext& ctx, const FrontEndDef& def, std::string& error) {
  std::unique_ptr<FrontEnd> fe(new FrontEnd(ctx, def));
  fe->window_ = Window::create(def.window, error);
  if (!fe->window_) return nullptr;
  fe->language_ = ctx.world().prefs().getString(ui::prefs::kLanguage);
  fe->texts_ = TextCache::create(fe->window_->renderer(), scriptForLanguage(fe->language_), error);
  if (!fe->texts_) return nullptr;
  fe->textures_ = std::make_unique<TextureCache>(fe->window_->renderer(), ctx.contentDir() + "/art");
  fe->scene_ = std::make_unique<SceneRenderer>(fe->window_->renderer(), *fe->textures_, *fe->texts_);
  // The software renderer scales one big map picture slower than it draws the visible tiles.
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(fe->window_->renderer(), &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE))
    fe->scene_->composeMaps = false;
  fe->ui_ = std::make_unique<UiRenderer>(fe->window_->renderer(), *fe->textures_, *fe->texts_);
  fe->input_ = std::make_unique<InputRouter>(ctx.world());
  fe->labels_ = std::make_unique<LabelTranslator>(ctx.text());
  fe->layout_.setFilter([self = fe.get()](const engine::UiNode& n) { return self->shows(n); });
  fe->layout_.setSizeFactor([self = fe.get()](const engine::UiNode& n) { return self->sizeFactor(n); });
  FrontEnd* self = fe.get();
  fe->input_->onFocusChanged = [self](bool focused) {
    self->ctx_.log().info("window focus {}", focused ? "gained" : "lost");
    self->forwardFocus(focused);
    if (self->onFocusChanged) self->onFocusChanged(focused);
  };
  fe->input_->onTextInputWanted = [](bool on) { on ? SDL_StartTextInput() : SDL_StopTextInput(); };
  fe->input_->clipboardText = []() {
    std::string out;
    if (char* t = SDL_GetClipboardText()) {
      out = t;
      SDL_free(t);
    }
    return out;
  };
  SDL_StopTextInput();  // only while an input field has focus
  fe->installOperations();
  fe->display_ = std::make_unique<WindowDisplay>(*fe->window_);
  WindowDisplay* display = fe->display_.get();
  ctx.controllers().registerInstance<settings::IDisplay>(display, "Display", [display] {
    int w = 0, h = 0;
    display->currentSize(w, h);
    return nlohmann::json{{"fullscreen", display->isFullscreen()}, {"width", w}, {"height", h}};
  });
  // Screens of each scene come from their layout files; nodes a scene already built stay.
  fe->sceneListener_ =
      ctx.world().scenes().onLoaded.add([self](const std::string& scene) { self->loadScreens(scene); });
  if (!ctx.world().scenes().active().empty()) fe->loadScreens(ctx.world().scenes().active());
  fe->hook_ = ctx.world().addPostFrameHook(kDrawHookOrder, [self](engine::World&) { self->frame(); });
  return fe;
}

FrontEnd::~FrontEnd() {
  if (display_) ctx_.controllers().unregisterInstance<settings::IDisplay>(display_.get());
  if (hook_) ctx_.world().removePostFrameHook(hook_);
  if (sceneListener_) ctx_.world().scenes().onLoaded.remove(sceneListener_);
  for (engine::OperationName op :
       {ops::kDisplaySetFullscreen, ops::kDisplaySetResolution, ops::kScreenshotsTakerTakeScreenshot})
    ctx_.world().ops().remove(op);
  // Textures and fonts belong to the renderer: free them before the window goes.
  ui_.reset();
  scene_.reset();
  texts_.reset();
  textures_.reset();
}

void FrontEnd::loadScreens(const std::string& scene) {
  engine::Status s = loadSceneScreens(ctx_.world().ui(), std::filesystem::path(ctx_.contentDir()) / "ui", scene);
  if (!s) ctx_.log().warn("screens of {}: {}", scene, s.message);
  safeArea_.reset();
  if (labels_) labels_->prune();
}

void FrontEnd::installOperations() {
  auto& ops = ctx_.world().ops();
  if (!ops.has(net::ops::kUIShow)) registerUiOperations(ops, ctx_.world().ui());
  Window* w = window_.get();
  ops.addTyped<bool>(ops::kDisplaySetFullscreen, [w](bool on) {
    return w->setFullscreen(on) ? engine::Status::success() : engine::Status::failure(SDL_GetError());
  });
  ops.addTyped<int, int>(ops::kDisplaySetResolution, [w](int width, int height) {
    return w->setResolution(width, height) ? engine::Status::success() : engine::Status::failure(SDL_GetError());
  });
  // The screenshot button: the frame as drawn, into the "Kopratu Album" folder of the pictures.
  ops.add(ops::kScreenshotsTakerTakeScreenshot, [this](const engine::OpArgs&) {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    std::string file = picturesDir() + "/Kopratu Album/" +
                       screenshotFileName(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour,
                                          local.tm_min, local.tm_sec);
    std::string error = screenshot(file);
    return error.empty() ? engine::Status::success() : engine::Status::failure(error);
  });
}

bool FrontEnd::shows(const engine::UiNode& node) const {
  if (!controlWorks(node, ctx_.world().ops())) return false;
  // Social sign-in goes through the system browser; a client without one hides it.
  if (!def_.systemBrowser && needsBrowser(node)) return false;
  // The on-screen stick is for touch screens; keyboard players steer with the keys.
  if (isJoystick(node) && !touchControls()) return false;
  return true;
}

bool needsBrowser(const engine::UiNode& node) {
  if (node.clickOperation == "LoginAccount.SocialLogin") return true;
  // A group of such buttons only.
  bool any = false;
  for (std::size_t i = 0; i < node.childCount(); ++i) {
    const engine::UiNode* c = node.child(i);
    if (c->kind() != engine::UiKind::Button || !c->visible()) continue;
    if (c->clickOperation != "LoginAccount.SocialLogin") return false;
    any = true;
  }
  return any;
}

bool FrontEnd::touchControls() const { return def_.touchControls || input_->touchSeen(); }

float FrontEnd::sizeFactor(const engine::UiNode& node) const {
  // Sized for a thumb on a phone; with keys and a mouse the match controls make a compact strip in the
  // corner that leaves the players in view.
  const engine::UiNode* parent = node.parent();
  if (touchControls() || !parent || parent->name() != "ControllerGroup") return 1.0f;
  return 0.5f;
}

void FrontEnd::forwardFocus(bool focused) { ctx_.onApplicationFocus(focused); }

void FrontEnd::pumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // Target textures (the composed maps) are lost with the render device.
    if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) scene_->invalidate();
    if (input_->handleEvent(e)) quit_ = true;
  }
}

void FrontEnd::followLanguage() {
  // The language picker restarts the client at its first scene; the font follows the stored choice.
  std::string lang = ctx_.world().prefs().getString(ui::prefs::kLanguage);
  if (lang == language_) return;
  language_ = lang;
  std::string error;
  if (!texts_->setScript(scriptForLanguage(lang), error)) ctx_.log().error("{}", error);
}

void FrontEnd::draw() {
  SDL_Renderer* r = window_->renderer();
  int w = window_->pixelWidth(), h = window_->pixelHeight();
  followLanguage();
  // On a desktop the canvas is the window; the safe area is the window less the inset.
  safeArea_.update(ctx_.world().ui(), desktopSafeArea(w, h, def_.safeAreaInset), w, h,
                   w >= h ? Orientation::Landscape : Orientation::Portrait);
  input_->state().time = ctx_.world().clock().realtimeSinceStartup();
  input_->state().keyHints = !touchControls();
  layout_.build(ctx_.world().ui(), w, h, &scrollOf, &input_->state());
  translateShown(ctx_.world().ui());
  input_->setLayout(&layout_);

  SDL_SetRenderDrawColor(r, 27, 31, 42, 255);
  SDL_RenderClear(r);
  stats_ = scene_->draw(ctx_.world(), w, h);
  ui_->draw(layout_, input_->state());
  texts_->endFrame();
  ++framesDrawn_;
}

void FrontEnd::translateShown(engine::UiTree& ui) {
  // Every node shown, laid out or not (a control waiting for its feature is still a shown node).
  std::function<void(engine::UiNode&)> visit = [&](engine::UiNode& n) {
    if (!n.visible()) return;
    labels_->shown(n);
    for (std::size_t i = 0; i < n.childCount(); ++i) visit(*n.child(i));
  };
  for (std::size_t i = 0; i < ui.rootCount(); ++i)
    if (engine::UiNode* root = ui.root(i)) visit(*root);
}

void FrontEnd::frame() {
  pumpEvents();
  draw();
  SDL_RenderPresent(window_->renderer());
  // The log file is read while the game runs (and after a crash): it never lags more than a second.
  const double now = ctx_.world().clock().realtimeSinceStartup();
  if (now - lastLogFlush_ >= 1.0) {
    lastLogFlush_ = now;
    ctx_.logger()->flush();
    spdlog::default_logger()->flush();
  }
}

std::string FrontEnd::screenshot(const std::string& path) {
  draw();
  std::string error = saveScreenshot(window_->renderer(), path);
  SDL_RenderPresent(window_->renderer());
  if (error.empty()) ctx_.log().info("screenshot saved to {}", path);
  return error;
}

int FrontEnd::runUntilQuit() {
  Uint64 freq = SDL_GetPerformanceFrequency();
  Uint64 last = SDL_GetPerformanceCounter();
  while (!quit_ && !(def_.quitWanted && def_.quitWanted())) {
    Uint64 now = SDL_GetPerformanceCounter();
    double dt = static_cast<double>(now - last) / static_cast<double>(freq);
    last = now;
    // A stall (window drag, debugger) must not turn into one giant physics step.
    ctx_.frame(static_cast<float>(std::min(dt, 0.1)));
    if (def_.maxFps > 0) {
      double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / static_cast<double>(freq);
      double budget = 1.0 / def_.maxFps;
      if (spent < budget) SDL_Delay(static_cast<Uint32>((budget - spent) * 1000.0));
    }
  }
  return 0;
}

}  // namespace kop::gfx
