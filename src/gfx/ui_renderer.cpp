/*
 * Paints a finished layout with SDL, node by node in the order the layout lists them, each under
 * its own clip. Each node kind tries its sprite first and falls back to plain rectangles, and text
 * goes through the layout and glyph caches. An open dropdown list waits until all nodes are drawn,
 * so it lies on top. Cached textures keep their colour and alpha settings between uses, so these
 * are set again before each copy.
 */
#include "gfx/ui_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gfx/dropdown_list.h"
#include "gfx/text_cache.h"
#include "gfx/text_layout.h"
#include "gfx/texture_cache.h"

namespace kop::gfx {

using engine::Color;
using engine::UiKind;
using engine::UiNode;

namespace {

// Rounds to nearest, so 0.5 gives 128. The clamp must come first, since converting an out-of-range
// float to Uint8 is undefined.
Uint8 u8(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Position rounds down and size rounds up, each by itself: x 10.6 with width 5.2 becomes 10 and 6.
// The right edge is therefore not the rounded x + w.
SDL_Rect sdl(const PixelRect& r) {
  return {static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)), static_cast<int>(std::ceil(r.w)),
          static_cast<int>(std::ceil(r.h))};
}

// Alpha is left alone, so darkening a colour does not make it more transparent.
Color scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Color withAlpha(Color c, float a) { return {c.r, c.g, c.b, c.a * a}; }
// The weights add up to 1, so channels in 0..1 give a result in 0..1. Alpha is ignored: a
// translucent background is judged by its own colour alone.
float luminance(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }
// Readable text on a background: dark on light, white on dark.
Color textOn(Color bg) { return luminance(bg) > 0.6f ? Color::rgba8(30, 30, 40) : Color::white(); }

const Color kControlBg = Color::rgba8(245, 245, 250);
const Color kAccent = Color::rgba8(47, 128, 237);
const Color kFrame = Color::rgba8(60, 60, 80);

// Counts code points by skipping continuation bytes (10xxxxxx): the two bytes C3 A9 count as one.
std::size_t utf8Count(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

bool isJoystick(const UiNode& node) { return node.name() == "MovementJoystick"; }

int sliceBorder(const std::string& sprite) {
  // The framed panel is drawn for stretching: its border stays 24 px whatever the size.
  return sprite == "ui/panel" ? 24 : 0;
}

const char* keyHintOf(const UiNode& node) {
  // The keys InputRouter maps to the same actions.
  if (node.name() == "ButtonDash") return "Space";
  if (node.name() == "ButtonThrow") return "E";
  if (node.name() == "WheelButton") return "Q";
  if (node.name() == "ButtonItem") return "R";
  // Null means the button gets no hint box.
  return nullptr;
}

// Goes by the name alone, ignoring case, so "NewPasswordField" is masked. The unsigned char
// parameter matters because tolower is undefined for negative values.
bool isPasswordField(const UiNode& node) {
  std::string n = node.name();
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  return n.find("password") != std::string::npos;
}

// The draw blend mode is not set here, so how a translucent colour mixes depends on the mode the
// renderer already has.
void UiRenderer::fill(const PixelRect& r, Color c) {
  if (c.a <= 0) return;
  SDL_SetRenderDrawColor(renderer_, u8(c.r), u8(c.g), u8(c.b), u8(c.a));
  SDL_Rect s = sdl(r);
  SDL_RenderFillRect(renderer_, &s);
}

void UiRenderer::outline(const PixelRect& r, Color c) {
  SDL_SetRenderDrawColor(renderer_, u8(c.r), u8(c.g), u8(c.b), u8(c.a));
  SDL_Rect s = sdl(r);
  SDL_RenderDrawRect(renderer_, &s);
}

// The result tells the caller whether to draw its plain fallback. A fully transparent picture
// still returns true, so that no fallback frame appears in its place.
bool UiRenderer::picture(const std::string& sprite, const PixelRect& r, Color c, float fillX) {
  if (sprite.empty()) return false;
  const TextureInfo& t = textures_.get(sprite);
  if (!t.texture) return false;
  if (c.a <= 0) return true;
  fillX = std::clamp(fillX, 0.0f, 1.0f);
  SDL_SetTextureColorMod(t.texture, u8(c.r), u8(c.g), u8(c.b));
  SDL_SetTextureAlphaMod(t.texture, u8(c.a));
  // Only a full picture is sliced; a partly filled one takes the plain path below, which can cut
  // it off at the right.
  if (const int border = sliceBorder(sprite); border > 0 && fillX >= 1.0f) {
    nineSlice(t, border, r);
    return true;
  }
  // Source and target are cut by the same fraction, so the picture is uncovered from the left
  // rather than squashed: at 0.25 a texture 100 wide shows its first 25 columns. The max keeps the
  // source at least one column wide.
  SDL_Rect src{0, 0, std::max(1, static_cast<int>(static_cast<float>(t.width) * fillX)), t.height};
  PixelRect d = r;
  d.w *= fillX;
  SDL_Rect dst = sdl(d);
  SDL_RenderCopy(renderer_, t.texture, &src, &dst);
  return true;
}

void UiRenderer::nineSlice(const TextureInfo& t, int border, const PixelRect& r) {
  // Corners keep their size (less when the rect is small), edges stretch along one side, the middle both.
  const float b = std::min({static_cast<float>(border), r.w / 2, r.h / 2});
  const int sb = border;
  // The source cuts keep the full border even when the corners on screen are smaller, so corners
  // shrink instead of being cropped.
  const int sx[4] = {0, sb, t.width - sb, t.width}, sy[4] = {0, sb, t.height - sb, t.height};
  const float dx[4] = {r.x, r.x + b, r.x + r.w - b, r.x + r.w}, dy[4] = {r.y, r.y + b, r.y + r.h - b, r.y + r.h};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      SDL_Rect src{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
      // Neighbouring pieces take their shared edge from the same array entry, so float positions
      // leave no gap or overlap between them.
      SDL_FRect dst{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
      if (src.w > 0 && src.h > 0 && dst.w > 0 && dst.h > 0) SDL_RenderCopyF(renderer_, t.texture, &src, &dst);
    }
}

void UiRenderer::text(const std::string& markup, const PixelRect& box, float scale, Color color, bool center, bool wrap,
                      bool shadow) {
  if (markup.empty()) return;
  // defaultFontSize works in reference pixels and layoutText multiplies by the scale again. A box
  // 80 high at scale 2 is 40 reference pixels, giving size 22, drawn at 44. The lower bound avoids
  // dividing by zero.
  float size = defaultFontSize(box.h / std::max(scale, 0.01f));
  const TextAlign align = center ? TextAlign::Center : TextAlign::Left;
  auto placed = layoutText(texts_, markup, box, size, scale, color, align, wrap);
  if (center && !placed.empty()) {
    // A word wider than its control (a long name on a small button) shrinks the text to fit rather
    // than spilling over the neighbours.
    float left = placed.front().x, right = left;
    // The extent is taken over all lines, so the widest one decides.
    for (const auto& p : placed) {
      left = std::min(left, p.x);
      right = std::max(right, p.x + static_cast<float>(texts_.get(p.text, p.pixelSize, p.bold).width));
    }
    const float room = box.w * 0.94f;
    if (right - left > room && right > left) {
      // With room 94 and a span of 120, the size drops to about 78%. It never goes below 60%, so a
      // very long word can still spill over. Only the default size changes; runs with a size of
      // their own keep it.
      size *= std::max(0.6f, room / (right - left));
      placed = layoutText(texts_, markup, box, size, scale, color, align, wrap);
    }
  }
  for (const auto& p : placed) {
    const TextTexture& t = texts_.get(p.text, p.pixelSize, p.bold);
    if (!t.texture || p.color.a <= 0) continue;
    if (shadow) {
      // Light text straight on the map keeps a dark edge, so it reads on any tile.
      SDL_SetTextureColorMod(t.texture, 0, 0, 0);
      // The shadow takes 70% of the piece's own alpha, so it fades together with the text. It uses
      // the same texture, which is why colour and alpha are set again below.
      SDL_SetTextureAlphaMod(t.texture, u8(p.color.a * 0.7f));
      const int off = std::max(1, static_cast<int>(std::lround(scale * 1.5f)));
      SDL_Rect under{static_cast<int>(std::lround(p.x)) + off, static_cast<int>(std::lround(p.y)) + off, t.width,
                     t.height};
      SDL_RenderCopy(renderer_, t.texture, nullptr, &under);
    }
    SDL_SetTextureColorMod(t.texture, u8(p.color.r), u8(p.color.g), u8(p.color.b));
    SDL_SetTextureAlphaMod(t.texture, u8(p.color.a));
    SDL_Rect dst{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)), t.width, t.height};
    SDL_RenderCopy(renderer_, t.texture, nullptr, &dst);
  }
}

void UiRenderer::draw(const UiLayout& layout, const UiState& state) {
  const LaidOutNode* open = nullptr;
  for (const auto& n : layout.nodes()) {
    if (n.depth == 0) continue;  // canvases draw nothing themselves
    SDL_Rect clip = sdl(n.clip);
    SDL_RenderSetClipRect(renderer_, &clip);
    drawNode(n, layout, state);
    // Only remembered here. If the dropdown's node is not in the layout, `open` stays null and no
    // list is drawn.
    if (UiState::is(state.openDropdown, n.node)) open = &n;
  }
  // The clip is lifted so that the list is not cut by a scroll list around its dropdown.
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (open) drawDropdownList(*open, layout, state);
}

void UiRenderer::drawDropdownList(const LaidOutNode& n, const UiLayout& layout, const UiState& state) {
  const UiNode& node = *n.node;
  const float scale = layout.scale().scale;
  const DropdownList list(n.rect, static_cast<int>(node.options.size()), layout.screen().h);
  const float scroll = list.clampScroll(state.dropdownScroll);
  SDL_Rect clip = sdl(list.rect());
  SDL_RenderSetClipRect(renderer_, &clip);
  const int first = std::max(0, static_cast<int>(std::floor(scroll)));
  // Scroll counts rows and may be fractional. At 2.5 with 5 visible rows the loop runs from 2 to
  // at most 8, so rows cut at either edge are drawn too and the clip trims them.
  const int last = std::min(list.optionCount() - 1, static_cast<int>(std::ceil(scroll)) + list.visibleRows());
  const bool scrolls = list.maxScroll() > 0;
  const float barWidth = scrolls ? 8 * scale : 0;
  for (int i = first; i <= last; ++i) {
    PixelRect r = list.rowRect(i, scroll);
    Color bg = i == node.selected() ? Color::rgba8(210, 225, 250) : kControlBg;
    // Selection wins over highlight when both fall on the same row.
    if (i == state.dropdownHighlight && i != node.selected()) bg = Color::rgba8(232, 238, 250);
    fill(r, bg);
    outline(r, kFrame);
    PixelRect inner{r.x + 8 * scale, r.y, r.w - 16 * scale - barWidth, r.h};
    text(node.options[static_cast<std::size_t>(i)], inner, scale, textOn(bg), false, false);
  }
  if (scrolls) {
    // A scroll bar says there is more than the shown rows.
    const PixelRect& box = list.rect();
    fill({box.x + box.w - barWidth, box.y, barWidth, box.h}, Color::rgba8(200, 205, 215));
    const float shown = static_cast<float>(list.visibleRows()) / static_cast<float>(list.optionCount());
    const float at = scroll / static_cast<float>(list.optionCount());
    // With 20 options, 5 visible and scroll 10, the thumb starts halfway down and is a quarter of
    // the box high. The minimum height keeps it visible in very long lists.
    fill({box.x + box.w - barWidth, box.y + box.h * at, barWidth, std::max(6 * scale, box.h * shown)}, kFrame);
  }
  // Drawn after the rows and the bar, which would otherwise cover the frame.
  outline(list.rect(), kFrame);
  SDL_RenderSetClipRect(renderer_, nullptr);
}

// Draws the node's own look only; its children have layout entries of their own and follow later.
void UiRenderer::drawNode(const LaidOutNode& n, const UiLayout& layout, const UiState& state) {
  const UiNode& node = *n.node;
  const float s = layout.scale().scale;
  const PixelRect& r = n.rect;
  const Color c = node.color;
  switch (node.kind()) {
    case UiKind::Panel:
      // A plain white panel without a sprite is just a container and stays unpainted.
      if (!picture(node.sprite, r, c) && drawsBackground(node)) fill(r, c);
      text(node.text, r, s, textOn(c), true);
      break;

    case UiKind::Image:
      if (const UiNode* stick = node.parent(); stick && isJoystick(*stick) && node.name() == "Handle") {
        // The joystick's handle follows the drag within the base.
        if (const LaidOutNode* base = layout.find(stick)) {
          // Only the stick being dragged reads the shared value; any other rests at its laid-out
          // place.
          Vec2 v = UiState::is(state.joystick, stick) ? state.joystickValue : Vec2{};
          PixelRect moved = r;
          // Travel is half the free room: a base 200 wide with a handle of 80 moves it up to 60
          // either way.
          moved.x += v.x * std::max(0.0f, base->rect.w - r.w) / 2;
          // Joystick y points up while window y points down, hence the minus.
          moved.y -= v.y * std::max(0.0f, base->rect.h - r.h) / 2;
          if (!picture(node.sprite, moved, c)) fill(moved, c);
          break;
        }
      }
      // The fallback rectangle is shortened by the same fraction, so a bar reads the same with or
      // without its picture.
      if (!picture(node.sprite, r, c, node.fillAmount)) {
        PixelRect f = r;
        f.w *= std::clamp(node.fillAmount, 0.0f, 1.0f);
        fill(f, c);
      }
      if (isJoystick(node) && node.childCount() == 0) {
        // A joystick without a handle of its own gets a drawn knob.
        Vec2 v = UiState::is(state.joystick, &node) ? state.joystickValue : Vec2{};
        float kw = r.w * 0.45f, kh = r.h * 0.45f;
        // The knob's centre travels only over the room left by its own size, so at a value of 1 it
        // touches the base's edge without crossing it.
        float cx = r.x + r.w / 2 + v.x * (r.w - kw) / 2, cy = r.y + r.h / 2 - v.y * (r.h - kh) / 2;
        PixelRect knob{cx - kw / 2, cy - kh / 2, kw, kh};
        if (!picture("ui/joystick_handle", knob, Color::white())) fill(knob, Color{1, 1, 1, 0.8f});
      }
      break;

    case UiKind::Label:
      if (node.text.empty()) break;  // an empty label draws nothing, its backing neither
      if (const UiNode* up = node.parent(); up && stackingOf(*up) == Stacking::Lines) {
        // Feed lines run over the map: a dark strip keeps every colour of them readable.
        fill(r, Color{0.05f, 0.07f, 0.12f, 0.55f});
      }
      // The label's colour belongs to its text, so the backing is drawn untinted.
      if (picture(node.sprite, r, Color::white())) {
        // A label on its own backing (a notice): the text keeps clear of the backing's border.
        const float pad = std::min(18 * s, r.h / 4);
        text(node.text, {r.x + pad, r.y + pad / 2, r.w - 2 * pad, r.h - pad}, s, c, true);
      } else {
        // Only light text gets the shadow; a dark edge would smear dark letters.
        text(node.text, r, s, c, true, true, luminance(c) > 0.45f);
      }
      break;

    case UiKind::Button: {
      bool pressed = UiState::is(state.pressed, &node);
      bool enabled = node.interactable();
      Color bg = pressed ? scaled(c, 0.75f) : c;
      // Replaces the pressed look, so a disabled button looks the same whether held or not.
      if (!enabled) bg = withAlpha(scaled(c, 0.6f), 0.8f);
      if (!picture(node.sprite, r, bg)) {
        fill(r, bg);
        outline(r, withAlpha(kFrame, 0.6f));
      }
      if (!enabled) {
        // Cooldown: the dark cover shrinks from the top as the fill runs down to 0.
        float f = std::clamp(node.fillAmount, 0.0f, 1.0f);
        // A fill of 0.25 on a button 80 high covers its top 20 pixels.
        fill({r.x, r.y, r.w, r.h * f}, Color{0, 0, 0, 0.45f});
      }
      // The text colour follows the darkened background: a button of luminance 0.7 has dark text,
      // but pressed it drops to about 0.53 and the text turns white.
      text(node.text, r, s, enabled ? textOn(bg) : Color::rgba8(120, 120, 130), true);
      if (const char* key = state.keyHints ? keyHintOf(node) : nullptr) {
        const float hw = std::max(r.w, 56 * s), hh = 22 * s;
        // Centred above the button, so a hint wider than the button overhangs both sides equally.
        PixelRect hint{r.x + (r.w - hw) / 2, r.y - hh - 2 * s, hw, hh};
        fill(hint, Color::rgba8(20, 26, 40, 200));
        text(key, hint, s, Color::white(), true, false);
      }
      break;
    }

    case UiKind::Toggle: {
      float side = std::min(r.h, r.w);
      // A square as large as the control allows, at the left and centred vertically; the label
      // takes the rest.
      PixelRect box{r.x, r.y + (r.h - side) / 2, side, side};
      if (!picture(node.sprite, box, node.isOn() ? c : scaled(c, 0.6f))) {
        fill(box, kControlBg);
        outline(box, kFrame);
        if (node.isOn()) {
          float m = side * 0.22f;
          fill({box.x + m, box.y + m, side - 2 * m, side - 2 * m}, kAccent);
        }
      }
      if (!node.interactable()) fill(box, Color{0.5f, 0.5f, 0.5f, 0.5f});
      PixelRect label{r.x + side + 8 * s, r.y, r.w - side - 8 * s, r.h};
      text(node.text, label, s, Color::white(), false);
      break;
    }

    case UiKind::Slider: {
      float span = node.maxValue - node.minValue;
      // An empty or reversed range puts the knob at the start instead of dividing by zero.
      float t = span > 0 ? std::clamp((node.value() - node.minValue) / span, 0.0f, 1.0f) : 0.0f;
      PixelRect track{r.x, r.y + r.h * 0.35f, r.w, r.h * 0.3f};
      fill(track, Color::rgba8(80, 80, 100, 220));
      fill({track.x, track.y, track.w * t, track.h}, node.interactable() ? kAccent : Color::rgba8(120, 120, 130));
      float kw = std::max(8.0f, r.h * 0.6f);
      // The knob travels over the width less its own, so it stays inside the control at both ends.
      PixelRect knob{r.x + t * (r.w - kw), r.y + (r.h - r.h * 0.9f) / 2, kw, r.h * 0.9f};
      fill(knob, Color::white());
      outline(knob, kFrame);
      break;
    }

    case UiKind::Dropdown: {
      // This colour is painted only when there is no sprite, but the text colour is chosen from it
      // either way.
      Color bg = UiState::is(state.pressed, &node) ? scaled(kControlBg, 0.85f) : kControlBg;
      if (!picture(node.sprite, r, c)) {
        fill(r, bg);
        outline(r, kFrame);
      }
      // An index outside the options gives an empty string, which text() skips.
      std::string current = node.selected() >= 0 && node.selected() < static_cast<int>(node.options.size())
                                ? node.options[node.selected()]
                                : std::string();
      // Leaves a strip as wide as the control is high at the right for the arrow.
      PixelRect inner{r.x + 8 * s, r.y, r.w - r.h - 8 * s, r.h};
      text(current, inner, s, textOn(bg), false, false);
      // Arrow: a small triangle of lines.
      float ax = r.x + r.w - r.h * 0.65f, ay = r.y + r.h * 0.4f, aw = r.h * 0.3f;
      SDL_SetRenderDrawColor(renderer_, 60, 60, 80, 255);
      // Each line lies one pixel lower and loses one pixel at both ends, so the shape narrows to a
      // point.
      for (int i = 0; i < static_cast<int>(aw / 2); ++i)
        SDL_RenderDrawLine(
            renderer_, static_cast<int>(ax + static_cast<float>(i)), static_cast<int>(ay + static_cast<float>(i)),
            static_cast<int>(ax + aw - static_cast<float>(i)), static_cast<int>(ay + static_cast<float>(i)));
      break;
    }

    case UiKind::InputField: {
      bool focused = UiState::is(state.focused, &node);
      if (!picture(node.sprite, r, c)) {
        fill(r, node.interactable() ? Color::white() : Color::rgba8(200, 200, 205));
        // The accent frame for focus belongs to the fallback; a field with a sprite shows focus by
        // its caret alone.
        outline(r, focused ? kAccent : kFrame);
      }
      PixelRect inner{r.x + 8 * s, r.y, r.w - 16 * s, r.h};
      std::string shown = node.inputText();
      // One star per code point, so a letter of several bytes does not show as several stars.
      if (isPasswordField(node)) shown = std::string(utf8Count(shown), '*');
      // The placeholder goes as soon as the field has focus, even before anything is typed.
      if (shown.empty() && !focused) {
        text(node.placeholder, inner, s, Color::rgba8(150, 150, 160), false, false);
      } else {
        text(shown.empty() ? std::string() : shown, inner, s, Color::rgba8(20, 20, 30), false, false);
      }
      if (focused && std::fmod(state.time, 1.0) < 0.6) {
        // Caret after the text up to the caret position.
        std::string before = node.inputText().substr(0, std::min(state.caret, node.inputText().size()));
        // Masked like the shown text; otherwise the caret would be placed by the widths of the
        // real letters.
        if (isPasswordField(node)) before = std::string(utf8Count(before), '*');
        // Repeats the size and rounding that text() and layoutText apply to this box. If one
        // changes without the other, the caret drifts away from the letters.
        int px = std::max(4, static_cast<int>(std::lround(defaultFontSize(r.h / s) * s)));
        float x = inner.x + (before.empty() ? 0.0f : static_cast<float>(texts_.measure(before, px).first));
        float lh = static_cast<float>(texts_.lineHeight(px));
        fill({x, r.y + (r.h - lh) / 2, std::max(1.0f, s * 1.5f), lh}, Color::rgba8(20, 20, 30));
      }
      break;
    }

    case UiKind::ScrollList:
      // White counts as no colour chosen, so such a list without a sprite stays see-through.
      if (!picture(node.sprite, r, c) && !(c == Color::white())) fill(r, c);
      break;
  }
}

}  // namespace kop::gfx
