/*
 * Opens fonts on demand and turns strings into textures, remembering both so that repeated draws
 * cost a lookup. get() and measure() choose the font through the same function, so measured and
 * drawn text agree even when the fallback font steps in. endFrame() must be called once per frame,
 * since it advances the counter that ages the renders. The textures belong to the renderer, which
 * therefore has to outlive the cache.
 */
#include "gfx/text_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>

namespace kop::gfx {
namespace {

// The code points of UTF-8 text; a broken sequence reads as U+FFFD.
template <class F>
void forEachCodePoint(const std::string& text, F&& f) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot start a
    // sequence.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + extra >= text.size())) {
      f(0xFFFDu);
      ++i;
      continue;
    }
    // The mask strips the length bits from the lead byte and each following byte adds six bits: E3
    // 81 82 gives 3, then C1, then U+3042.
    std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    f(cp);
    i += extra + 1;
  }
}

}  // namespace

std::unique_ptr<TextCache> TextCache::create(SDL_Renderer* renderer, FontScript script, std::string& error) {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    error = std::string("cannot start SDL_ttf: ") + TTF_GetError();
    return nullptr;
  }
  std::unique_ptr<TextCache> cache(new TextCache());
  cache->renderer_ = renderer;
  if (!cache->setScript(script, error)) return nullptr;
  return cache;
}

TextCache::~TextCache() { clear(); }

void TextCache::clear() {
  for (auto& [key, t] : texts_)
    if (t.texture) SDL_DestroyTexture(t.texture);
  texts_.clear();
  for (auto& [key, f] : fonts_)
    if (f) TTF_CloseFont(f);
  fonts_.clear();
}

bool TextCache::setScript(FontScript script, std::string& error) {
  // The regular face is looked up before anything is cleared, so a failed switch leaves the
  // previous script working. A missing bold face is not an error; the regular one stands in.
  auto regular = locateFont(script, false);
  if (!regular.face) {
    error = regular.error;
    return false;
  }
  auto bold = locateFont(script, true);
  clear();
  script_ = script;
  regular_ = *regular.face;
  bold_ = bold.face ? *bold.face : regular_;
  // Players type names in any script: the Latin screens borrow the CJK font for what DejaVu lacks.
  fallbackRegular_.reset();
  // Once a regular fallback is found, the bold one is set too, which lets font() check only
  // fallbackRegular_ before using either.
  fallbackBold_.reset();
  if (script == FontScript::Latin) {
    fallbackRegular_ = locateFont(FontScript::Japanese, false).face;
    fallbackBold_ = locateFont(FontScript::Japanese, true).face;
    if (!fallbackBold_) fallbackBold_ = fallbackRegular_;
  }
  return true;
}

TTF_Font* TextCache::font(int pixelSize, bool bold, bool fallback) {
  pixelSize = std::clamp(pixelSize, 4, 256);
  auto key = std::make_tuple(pixelSize, bold, fallback);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  if (fallback && !fallbackRegular_) return nullptr;
  const FontFace& face = fallback ? (bold ? *fallbackBold_ : *fallbackRegular_) : (bold ? bold_ : regular_);
  TTF_Font* f = TTF_OpenFontIndex(face.path.c_str(), pixelSize, face.faceIndex);
  if (!f) spdlog::error("cannot open font {}: {}", face.path, TTF_GetError());
  // A failed open is stored as null as well, so the error is logged once per size and style rather
  // than on every draw.
  fonts_[key] = f;
  return f;
}

// The font is chosen for the whole string: a single character the main font lacks moves all of it
// to the fallback. ASCII is taken as present without asking the font.
TTF_Font* TextCache::fontFor(const std::string& text, int pixelSize, bool bold) {
  TTF_Font* main = font(pixelSize, bold);
  if (!main || !fallbackRegular_) return main;
  bool missing = false;
  forEachCodePoint(text,
                   [&](std::uint32_t cp) { missing = missing || (cp > 0x7F && !TTF_GlyphIsProvided32(main, cp)); });
  if (!missing) return main;
  TTF_Font* other = font(pixelSize, bold, true);
  return other ? other : main;
}

bool TextCache::drawsWithFallback(const std::string& text, int pixelSize, bool bold) {
  TTF_Font* f = fontFor(text, pixelSize, bold);
  // Comparing pointers is enough because font() returns the same cached handle for the same key.
  return f && f != font(pixelSize, bold);
}

// A failed render is cached with a null texture and not retried until evicted. The returned
// reference survives further get() calls but not a setScript(), nor an endFrame() that evicts the
// entry.
const TextTexture& TextCache::get(const std::string& text, int pixelSize, bool bold) {
  auto key = std::make_tuple(text, pixelSize, bold);
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    TextTexture t;
    TTF_Font* f = fontFor(text, pixelSize, bold);
    if (f && !text.empty()) {
      SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
      if (s) {
        t.texture = SDL_CreateTextureFromSurface(renderer_, s);
        t.width = s->w;
        t.height = s->h;
        SDL_FreeSurface(s);
        if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
      }
    }
    it = texts_.emplace(key, t).first;
  }
  it->second.lastUsedFrame = frame_;
  return it->second;
}

std::pair<int, int> TextCache::measure(const std::string& text, int pixelSize, bool bold) {
  TTF_Font* f = fontFor(text, pixelSize, bold);
  int w = 0, h = 0;
  if (f && !text.empty()) TTF_SizeUTF8(f, text.c_str(), &w, &h);
  // Empty text keeps the height of a line with zero width, so layouts do not collapse.
  if (f && text.empty()) h = TTF_FontHeight(f);
  return {w, h};
}

int TextCache::lineHeight(int pixelSize, bool bold) {
  TTF_Font* f = font(pixelSize, bold);
  return f ? TTF_FontLineSkip(f) : pixelSize;
}

void TextCache::endFrame(unsigned long maxAgeFrames) {
  ++frame_;
  // Sweeps only every 60th frame, so entries may outlive the limit a little: with 600, a text last
  // used in frame 1 goes in frame 660.
  if (frame_ % 60 != 0) return;
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.lastUsedFrame > maxAgeFrames) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace kop::gfx
