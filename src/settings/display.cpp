#include "settings/display.h"

namespace kop::settings {

ResolutionChoice resolutionChoice(const std::vector<DisplayMode>& modes, int currentWidth, int currentHeight) {
  ResolutionChoice c;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const auto& m = modes[i];
    std::string label = std::to_string(m.width) + " x " + std::to_string(m.height);
    // A driver that cannot tell the rate reports 0 (virtual displays do): say nothing rather than "0 Hz".
    if (m.refreshRate > 0) label += " (" + std::to_string(m.refreshRate) + " Hz)";
    c.labels.push_back(std::move(label));
    if (m.width == currentWidth && m.height == currentHeight) c.preselected = static_cast<int>(i);
  }
  return c;
}

}  // namespace kop::settings
