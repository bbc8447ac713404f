#pragma once
// The window's display as the settings screens see it: full screen on or off, the display's modes and
// the current size. The graphical front end provides one per client (registered in the context's
// controllers as `settings::IDisplay`); a headless client has none and its settings screens leave the
// full-screen toggle and the resolution picker alone.
#include <string>
#include <vector>

namespace kop::settings {

struct DisplayMode {
  int width = 0, height = 0, refreshRate = 0;
};

// The resolution picker's entries, "W x H (R Hz)", and the entry to preselect: the last mode whose
// size equals the current screen size, else the first.
struct ResolutionChoice {
  std::vector<std::string> labels;
  int preselected = 0;
};
ResolutionChoice resolutionChoice(const std::vector<DisplayMode>& modes, int currentWidth, int currentHeight);

class IDisplay {
 public:
  virtual ~IDisplay() = default;
  virtual bool isFullscreen() const = 0;
  // true: exclusive full screen; false: a window. False when the display refused.
  virtual bool setFullscreen(bool on) = 0;
  virtual std::vector<DisplayMode> modes() const = 0;
  virtual void currentSize(int& width, int& height) const = 0;
  // Applies the size and keeps the current full-screen state.
  virtual bool setResolution(int width, int height) = 0;
};

}  // namespace kop::settings
