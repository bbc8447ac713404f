/*
 * Opens SDL video, a window and a renderer as one owned unit, and gives back nullptr with an error
 * text when a step fails. The destructor undoes what was opened, so create() cleans up by hand
 * only where the destructor would not. Size parsing and the display probe stand apart and need no
 * window.
 */
#include "gfx/window.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <charconv>
#include <cstring>

namespace kop::gfx {

bool parseWindowSize(const std::string& text, int& width, int& height) {
  auto x = text.find_first_of("xX");
  // An "x" at either end leaves a number missing, so "x720" and "1280x" are refused here.
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  int w = 0, h = 0;
  auto r1 = std::from_chars(text.data(), text.data() + x, w);
  auto r2 = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
  // Both numbers must use up their whole part: "12a0x720" stops at the "a", and "1x2x3" stops at
  // the second "x".
  if (r1.ec != std::errc{} || r1.ptr != text.data() + x) return false;
  if (r2.ec != std::errc{} || r2.ptr != text.data() + text.size()) return false;
  if (w < 64 || h < 64 || w > 16384 || h > 16384) return false;
  // The outputs are written only after every check, so a refused text leaves the caller's values
  // untouched.
  width = w;
  height = h;
  return true;
}

bool displayAvailable() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  bool real = driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0 &&
              SDL_GetNumVideoDisplays() > 0;
  // SDL counts subsystem starts, so this undoes only the start above and leaves video running for
  // a window already open.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return real;
}

std::unique_ptr<Window> Window::create(const WindowDef& def, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot start SDL video: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<Window> w(new Window());
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
  if (def.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
  if (def.hidden) flags |= SDL_WINDOW_HIDDEN;
  w->window_ =
      SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, def.width, def.height, flags);
  if (!w->window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    // The destructor quits SDL only when there is a window, so this path has to balance the start
    // itself.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  Uint32 rflags = def.softwareRenderer ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
  if (def.vsync && !def.softwareRenderer) rflags |= SDL_RENDERER_PRESENTVSYNC;
  w->renderer_ = SDL_CreateRenderer(w->window_, -1, rflags);
  if (!w->renderer_ && !def.softwareRenderer) {
    spdlog::warn("no accelerated renderer ({}); using the software renderer", SDL_GetError());
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!w->renderer_) {
    error = std::string("cannot create a renderer: ") + SDL_GetError();
    return nullptr;  // the destructor closes the window
  }
  SDL_SetRenderDrawBlendMode(w->renderer_, SDL_BLENDMODE_BLEND);
  // SDL reads this hint when a texture is created, so it must be set before textures are loaded
  // for them to get linear filtering.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  return w;
}

Window::~Window() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (window_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int Window::pixelWidth() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return w;
}

int Window::pixelHeight() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return h;
}

bool Window::isFullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

bool Window::setFullscreen(bool on) { return SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN : 0) == 0; }

bool Window::setResolution(int width, int height) {
  if (isFullscreen()) {
    SDL_DisplayMode mode;
    // Starting from the current mode keeps its pixel format and refresh rate; only the size
    // changes.
    if (SDL_GetWindowDisplayMode(window_, &mode) != 0) return false;
    mode.w = width;
    mode.h = height;
    if (SDL_SetWindowDisplayMode(window_, &mode) != 0) return false;
  }
  SDL_SetWindowSize(window_, width, height);
  return true;
}

}  // namespace kop::gfx
