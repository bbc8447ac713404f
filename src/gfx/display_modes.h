#pragma once
// The window's display for the settings screens: full screen, the display's modes, the size.
#include <vector>

#include "settings/display.h"

namespace kop::gfx {

class Window;

using settings::DisplayMode;
using settings::ResolutionChoice;
using settings::resolutionChoice;

// The modes of the display a window is on (SDL), in SDL's order.
std::vector<DisplayMode> displayModes(int displayIndex = 0);

// `settings::IDisplay` on one window.
class WindowDisplay final : public settings::IDisplay {
 public:
  explicit WindowDisplay(Window& window) : window_(window) {}
  bool isFullscreen() const override;
  bool setFullscreen(bool on) override;
  std::vector<DisplayMode> modes() const override;
  void currentSize(int& width, int& height) const override;
  bool setResolution(int width, int height) override;

 private:
  Window& window_;
};

}  // namespace kop::gfx
