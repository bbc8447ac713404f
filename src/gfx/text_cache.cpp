#include "gfx/text_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace kop::gfx {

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
  return true;
}

TTF_Font* TextCache::font(int pixelSize, bool bold) {
  pixelSize = std::clamp(pixelSize, 4, 256);
  auto key = std::make_pair(pixelSize, bold);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  const FontFace& face = bold ? bold_ : regular_;
  TTF_Font* f = TTF_OpenFontIndex(face.path.c_str(), pixelSize, face.faceIndex);
  if (!f) spdlog::error("cannot open font {}: {}", face.path, TTF_GetError());
  fonts_[key] = f;
  return f;
}

const TextTexture& TextCache::get(const std::string& text, int pixelSize, bool bold) {
  auto key = std::make_tuple(text, pixelSize, bold);
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    TextTexture t;
    TTF_Font* f = font(pixelSize, bold);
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
  TTF_Font* f = font(pixelSize, bold);
  int w = 0, h = 0;
  if (f && !text.empty()) TTF_SizeUTF8(f, text.c_str(), &w, &h);
  if (f && text.empty()) h = TTF_FontHeight(f);
  return {w, h};
}

int TextCache::lineHeight(int pixelSize, bool bold) {
  TTF_Font* f = font(pixelSize, bold);
  return f ? TTF_FontLineSkip(f) : pixelSize;
}

void TextCache::endFrame(unsigned long maxAgeFrames) {
  ++frame_;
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
