#include "gfx/display_modes.h"

#include <gtest/gtest.h>

namespace kop::gfx {
namespace {

TEST(ResolutionChoice, ListsEveryModeAndPreselectsTheLastMatchingOne) {
  struct Case {
    std::vector<DisplayMode> modes;
    int w, h;
    int preselected;
  };
  const Case cases[] = {
      {{{1280, 720, 60}}, 1280, 720, 0},
      {{{1280, 720, 60}}, 800, 600, 0},  // one mode: one entry, preselected even when it differs
      {{{1920, 1080, 60}, {1280, 720, 144}, {1280, 720, 60}, {800, 600, 60}}, 1280, 720, 2},  // the last match
      {{{1920, 1080, 60}, {800, 600, 60}}, 1024, 768, 0},                                     // no match: the first
      {{}, 1280, 720, 0},
  };
  for (const auto& c : cases) {
    auto r = resolutionChoice(c.modes, c.w, c.h);
    EXPECT_EQ(r.labels.size(), c.modes.size());
    EXPECT_EQ(r.preselected, c.preselected);
  }
  EXPECT_EQ(resolutionChoice({{1280, 720, 60}}, 0, 0).labels.front(), "1280 x 720 (60 Hz)");
  EXPECT_EQ(resolutionChoice({{1280, 720, 0}}, 0, 0).labels.front(), "1280 x 720");  // rate unknown
}

}  // namespace
}  // namespace kop::gfx
