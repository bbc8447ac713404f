#include "settings/display.h"

namespace kop::settings {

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

}  // namespace kop::settings
