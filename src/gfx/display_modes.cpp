/*
 * Answers display questions by asking SDL or the wrapped window anew on each call. Nothing is
 * cached, so modes() follows the window to another display.
 */
#include "gfx/display_modes.h"

#include <SDL.h>

#include "gfx/window.h"

namespace kop::gfx {

std::vector<DisplayMode> displayModes(int displayIndex) {
  std::vector<DisplayMode> out;
  // On failure SDL returns a negative count, the loop does not run and the list stays empty.
  int n = SDL_GetNumDisplayModes(displayIndex);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(displayIndex, i, &m) == 0) out.push_back({m.w, m.h, m.refresh_rate});
  }
  return out;
}

bool WindowDisplay::isFullscreen() const { return window_.isFullscreen(); }
bool WindowDisplay::setFullscreen(bool on) { return window_.setFullscreen(on); }

std::vector<DisplayMode> WindowDisplay::modes() const {
  int display = SDL_GetWindowDisplayIndex(window_.sdlWindow());
  // A negative index means SDL could not tell the display; the first one stands in.
  return displayModes(display < 0 ? 0 : display);
}

void WindowDisplay::currentSize(int& width, int& height) const {
  SDL_GetWindowSize(window_.sdlWindow(), &width, &height);
}

bool WindowDisplay::setResolution(int width, int height) { return window_.setResolution(width, height); }

}  // namespace kop::gfx
