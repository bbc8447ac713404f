#pragma once
// The display's modes as the resolution picker lists them: "W x H (R Hz)", and which one to
// preselect: the last whose size equals the current screen size, else the first.
#include <string>
#include <vector>

namespace kop::gfx {

struct DisplayMode {
  int width = 0, height = 0, refreshRate = 0;
};

struct ResolutionChoice {
  std::vector<std::string> labels;
  int preselected = 0;
};

ResolutionChoice resolutionChoice(const std::vector<DisplayMode>& modes, int currentWidth, int currentHeight);

// The modes of the display a window is on (SDL), in SDL's order.
std::vector<DisplayMode> displayModes(int displayIndex = 0);

}  // namespace kop::gfx
