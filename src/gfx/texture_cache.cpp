#include "gfx/texture_cache.h"

#include <SDL.h>
#include <SDL_image.h>
#include <spdlog/spdlog.h>

namespace kop::gfx {

TextureCache::TextureCache(SDL_Renderer* renderer, std::string artDir)
    : renderer_(renderer), artDir_(std::move(artDir)) {}

TextureCache::~TextureCache() { clear(); }

void TextureCache::clear() {
  for (auto& [ref, info] : textures_)
    if (info.texture) SDL_DestroyTexture(info.texture);
  textures_.clear();
}

const TextureInfo& TextureCache::get(const std::string& ref) {
  auto it = textures_.find(ref);
  if (it != textures_.end()) return it->second;
  TextureInfo info;
  std::string file = ref;
  if (file.size() < 4 || file.compare(file.size() - 4, 4, ".png") != 0) file += ".png";
  std::string path = artDir_ + "/" + file;
  if (ref.empty()) {
    // nothing to load
  } else if (SDL_Surface* surface = IMG_Load(path.c_str())) {
    info.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    info.width = surface->w;
    info.height = surface->h;
    SDL_FreeSurface(surface);
    if (info.texture)
      SDL_SetTextureBlendMode(info.texture, SDL_BLENDMODE_BLEND);
    else
      spdlog::warn("cannot make a texture of {}: {}", path, SDL_GetError());
  } else {
    spdlog::warn("missing picture {} ({})", path, IMG_GetError());
  }
  return textures_.emplace(ref, info).first->second;
}

}  // namespace kop::gfx
