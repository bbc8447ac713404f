#pragma once
// Draws the retained UI tree as laid out by UiLayout: panels, pictures, labels with
// rich text, buttons (pressed, disabled and cooldown-fill looks), toggles, sliders,
// drop-downs (with the open option list on top), input fields with caret, scroll lists
// (content clipped) and the movement joystick's knob.
#include "gfx/ui_layout.h"
#include "gfx/ui_state.h"

struct SDL_Renderer;

namespace kop::gfx {

class TextureCache;
class TextCache;
struct TextureInfo;

// The node named like the on-screen joystick gets a knob.
bool isJoystick(const engine::UiNode& node);
// Pixels of a picture's border kept unstretched (nine-slice), 0 for pictures stretched whole.
int sliceBorder(const std::string& sprite);
// The key that does what a match control does ("Space" for dash), nullptr for other nodes.
const char* keyHintOf(const engine::UiNode& node);
// Input fields whose name says they hold a password show dots.
bool isPasswordField(const engine::UiNode& node);

class UiRenderer {
 public:
  UiRenderer(SDL_Renderer* renderer, TextureCache& textures, TextCache& texts)
      : renderer_(renderer), textures_(textures), texts_(texts) {}

  void draw(const UiLayout& layout, const UiState& state);

 private:
  void drawNode(const LaidOutNode& n, const UiLayout& layout, const UiState& state);
  void drawDropdownList(const LaidOutNode& n, const UiLayout& layout, const UiState& state);
  void fill(const PixelRect& r, engine::Color c);
  void outline(const PixelRect& r, engine::Color c);
  // Draws the sprite stretched over the rect; false when the node has no picture.
  bool picture(const std::string& sprite, const PixelRect& r, engine::Color c, float fillX = 1);
  void nineSlice(const TextureInfo& t, int border, const PixelRect& r);
  // `shadow`: a dark copy under the text, for light labels that may stand on the map.
  void text(const std::string& markup, const PixelRect& box, float scale, engine::Color color, bool center,
            bool wrap = true, bool shadow = false);

  SDL_Renderer* renderer_;
  TextureCache& textures_;
  TextCache& texts_;
};

}  // namespace kop::gfx
