#include "gfx/text_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/ui_markup.h"
#include "gfx/text_cache.h"

namespace kop::gfx {

float defaultFontSize(float boxHeightReference) { return std::clamp(boxHeightReference * 0.55f, 10.0f, 24.0f); }

namespace {
struct Piece {
  std::string text;
  int px;
  bool bold;
  engine::Color color;
  int w = 0, h = 0;
  bool newline = false;  // forced break before this piece
};
}  // namespace

std::vector<PlacedText> layoutText(TextCache& fonts, const std::string& markup, const PixelRect& box, float defaultSize,
                                   float scale, engine::Color defaultColor, TextAlign align, bool wrap) {
  std::vector<PlacedText> out;
  if (markup.empty()) return out;
  // Cut runs into words (keeping the space after each word) and explicit line breaks.
  std::vector<Piece> pieces;
  bool pendingBreak = false;
  // A coloured run keeps the label's own transparency, so a fading line fades all of its words.
  engine::Color opaque = defaultColor;
  opaque.a = 1.0f;
  for (const auto& run : engine::markupRuns(markup, opaque)) {
    engine::Color color = run.color;
    color.a *= defaultColor.a;
    int px = std::max(4, static_cast<int>(std::lround(run.size.value_or(defaultSize) * scale)));
    std::size_t i = 0;
    const std::string& t = run.text;
    while (i < t.size()) {
      if (t[i] == '\n') {
        pendingBreak = true;
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < t.size() && t[j] != ' ' && t[j] != '\n') ++j;
      while (j < t.size() && t[j] == ' ') ++j;
      Piece p{t.substr(i, j - i), px, run.bold, color};
      p.newline = pendingBreak;
      pendingBreak = false;
      auto [w, h] = fonts.measure(p.text, p.px, p.bold);
      p.w = w;
      p.h = h;
      pieces.push_back(std::move(p));
      i = j;
    }
  }
  // Greedy line filling.
  struct Line {
    std::vector<Piece> pieces;
    int w = 0, h = 0;
  };
  std::vector<Line> lines(1);
  for (auto& p : pieces) {
    Line& cur = lines.back();
    bool overflow = wrap && !cur.pieces.empty() && static_cast<float>(cur.w + p.w) > box.w;
    if (p.newline || overflow) lines.emplace_back();
    Line& l = lines.back();
    l.w += p.w;
    l.h = std::max(l.h, std::max(p.h, fonts.lineHeight(p.px, p.bold)));
    l.pieces.push_back(std::move(p));
  }
  int total = 0;
  for (auto& l : lines) {
    if (l.h == 0) l.h = fonts.lineHeight(std::max(4, static_cast<int>(defaultSize * scale)));
    total += l.h;
  }
  float y = box.y + (box.h - static_cast<float>(total)) / 2.0f;
  for (auto& l : lines) {
    // Trailing spaces do not count for centring.
    int trimmed = l.w;
    if (!l.pieces.empty()) {
      const Piece& last = l.pieces.back();
      std::string core = last.text;
      while (!core.empty() && core.back() == ' ') core.pop_back();
      if (core.size() != last.text.size()) trimmed = l.w - last.w + fonts.measure(core, last.px, last.bold).first;
    }
    float x = align == TextAlign::Center ? box.x + (box.w - static_cast<float>(trimmed)) / 2.0f : box.x;
    for (auto& p : l.pieces) {
      // Baselines roughly line up: smaller pieces sit at the bottom of the line.
      out.push_back({p.text, x, y + static_cast<float>(l.h - p.h), p.px, p.bold, p.color});
      x += static_cast<float>(p.w);
    }
    y += static_cast<float>(l.h);
  }
  return out;
}

}  // namespace kop::gfx
