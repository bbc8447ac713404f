#pragma once
// Fonts and rendered text. Text is rendered once in white per (string, pixel size,
// weight) and tinted at draw time, so colour and alpha changes cost nothing.
// Entries unused for a while are dropped at the end of a frame.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "gfx/font_locator.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace kop::gfx {

struct TextTexture {
  SDL_Texture* texture = nullptr;  // null for empty text
  int width = 0;
  int height = 0;
  unsigned long lastUsedFrame = 0;
};

class TextCache {
 public:
  // Returns nullptr and sets `error` when SDL_ttf fails or no font of the script exists.
  static std::unique_ptr<TextCache> create(SDL_Renderer* renderer, FontScript script, std::string& error);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // Switches the font family (e.g. Japanese); drops every cached render.
  bool setScript(FontScript script, std::string& error);
  FontScript script() const { return script_; }

  const TextTexture& get(const std::string& text, int pixelSize, bool bold = false);
  // Width and height the text takes, without rendering it.
  std::pair<int, int> measure(const std::string& text, int pixelSize, bool bold = false);
  int lineHeight(int pixelSize, bool bold = false);
  // True when `text` has a character the script's font lacks and the other script's font draws it
  // instead (a Japanese nickname on an English screen).
  bool drawsWithFallback(const std::string& text, int pixelSize, bool bold = false);

  // Evicts renders unused for `maxAgeFrames` frames.
  void endFrame(unsigned long maxAgeFrames = 600);
  size_t cachedCount() const { return texts_.size(); }

 private:
  TextCache() = default;
  TTF_Font* font(int pixelSize, bool bold, bool fallback = false);
  TTF_Font* fontFor(const std::string& text, int pixelSize, bool bold);
  void clear();

  SDL_Renderer* renderer_ = nullptr;
  FontScript script_ = FontScript::Latin;
  FontFace regular_, bold_;
  std::optional<FontFace> fallbackRegular_, fallbackBold_;
  std::map<std::tuple<int, bool, bool>, TTF_Font*> fonts_;
  std::map<std::tuple<std::string, int, bool>, TextTexture> texts_;
  unsigned long frame_ = 1;
};

}  // namespace kop::gfx
