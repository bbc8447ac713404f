#pragma once
// Lays rich text out in a box: markup runs (colour, size, bold) cut into words, wrapped
// to the box width, lines centred or left-aligned, the block centred vertically.
#include <string>
#include <vector>

#include "engine/color.h"
#include "gfx/ui_layout.h"

namespace kop::gfx {

class TextCache;

enum class TextAlign { Left, Center };

struct PlacedText {
  std::string text;
  float x = 0, y = 0;  // window pixels, top-left of the piece
  int pixelSize = 0;
  bool bold = false;
  engine::Color color;
};

// `defaultSize` in reference pixels; <size=N> sizes are reference pixels too. `scale`
// converts to window pixels.
std::vector<PlacedText> layoutText(TextCache& fonts, const std::string& markup, const PixelRect& box, float defaultSize,
                                   float scale, engine::Color defaultColor, TextAlign align, bool wrap = true);

// A font size that suits a box of this height in reference pixels.
float defaultFontSize(float boxHeightReference);

}  // namespace kop::gfx
