#include "gfx/display_modes.h"

#include <SDL.h>

namespace kop::gfx {

ResolutionChoice resolutionChoice(const std::vector<DisplayMode>& modes, int currentWidth, int currentHeight) {
  ResolutionChoice c;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const auto& m = modes[i];
    c.labels.push_back(std::to_string(m.width) + " x " + std::to_string(m.height) + " (" +
                       std::to_string(m.refreshRate) + " Hz)");
    if (m.width == currentWidth && m.height == currentHeight) c.preselected = static_cast<int>(i);
  }
  return c;
}

std::vector<DisplayMode> displayModes(int displayIndex) {
  std::vector<DisplayMode> out;
  int n = SDL_GetNumDisplayModes(displayIndex);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(displayIndex, i, &m) == 0) out.push_back({m.w, m.h, m.refresh_rate});
  }
  return out;
}

}  // namespace kop::gfx
