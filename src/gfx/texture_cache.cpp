/*
 * Turns art references into SDL textures and keeps every outcome in a map keyed by the full
 * reference, so a repeated request costs one lookup. Ordinary references are read from the art
 * folder, while prefixed ones must first pass a header check. Failures are stored as entries with
 * a null texture, so they are not tried again until clear().
 */
#include "gfx/texture_cache.h"

#include <SDL.h>
#include <SDL_image.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <iterator>

#include "core/picture_header.h"

namespace kop::gfx {
namespace {

// Pictures that came from outside (a feed's billboard picture, kept in the client's home) are checked by their
// header before SDL_image sees them, so an oversized or disguised file is never decoded.
SDL_Surface* loadDownloaded(const std::string& ref) {
  // "file:/a/b.png?3" is read from "/a/b.png". get() still keys on the whole reference, so a new
  // version is decoded afresh.
  auto path = ref.substr(std::char_traits<char>::length(kDownloadedPrefix));
  path = path.substr(0, path.find('?'));  // the version only tells one picture from the next
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (in) {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto header = readPictureHeader(bytes);
  if (bytes.empty() || bytes.size() > kMaxDownloadedBytes || !header || !pictureWithin(*header, kMaxDownloadedSide)) {
    spdlog::warn("downloaded picture {} refused: missing, not a PNG or JPEG, or over the size limits", path);
    return nullptr;
  }
  // SDL reads straight from `bytes` without copying, so the string must outlive the decode. The
  // size check above also keeps the int cast in range.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* surface = rw ? IMG_Load_RW(rw, 1) : nullptr;
  // The limits were tested on the header's numbers, so they hold for the surface only if both
  // sizes agree.
  if (surface && (std::uint32_t(surface->w) != header->width || std::uint32_t(surface->h) != header->height)) {
    SDL_FreeSurface(surface);
    return nullptr;
  }
  return surface;
}

}  // namespace

// The renderer is borrowed and must outlive the cached textures.
TextureCache::TextureCache(SDL_Renderer* renderer, std::string artDir)
    : renderer_(renderer), artDir_(std::move(artDir)) {}

TextureCache::~TextureCache() { clear(); }

// Ends the life of every reference get() has returned, and lets missing pictures be tried again.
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
  const bool downloaded = ref.rfind(kDownloadedPrefix, 0) == 0;
  if (ref.empty()) {
    // nothing to load
  } else if (SDL_Surface* surface = downloaded ? loadDownloaded(ref) : IMG_Load(path.c_str())) {
    info.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    info.width = surface->w;
    info.height = surface->h;
    SDL_FreeSurface(surface);
    if (info.texture)
      SDL_SetTextureBlendMode(info.texture, SDL_BLENDMODE_BLEND);
    else
      spdlog::warn("cannot make a texture of {}: {}", path, SDL_GetError());
  } else if (!downloaded) {
    spdlog::warn("missing picture {} ({})", path, IMG_GetError());
  }
  // Map entries do not move when others are added, so the returned reference holds until clear().
  return textures_.emplace(ref, info).first->second;
}

}  // namespace kop::gfx
