#pragma once
// Textures of the art folder, loaded once by their reference ("characters/POL01",
// "world/tiles") from <content>/art/<ref>.png. A missing picture is logged once and
// then drawn as nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace kop::gfx {

struct TextureInfo {
  SDL_Texture* texture = nullptr;
  int width = 0;
  int height = 0;
};

// An art reference "file:<path>?<version>" names a picture the client downloaded (a billboard's); it is
// decoded only when its header shows a PNG or JPEG within these limits.
inline constexpr const char* kDownloadedPrefix = "file:";
inline constexpr std::size_t kMaxDownloadedBytes = 4 << 20;
inline constexpr std::uint32_t kMaxDownloadedSide = 2048;

class TextureCache {
 public:
  TextureCache(SDL_Renderer* renderer, std::string artDir);
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The texture for an art reference; .texture is null when the file is missing.
  const TextureInfo& get(const std::string& ref);
  size_t size() const { return textures_.size(); }
  void clear();

 private:
  SDL_Renderer* renderer_;
  std::string artDir_;
  std::unordered_map<std::string, TextureInfo> textures_;
};

}  // namespace kop::gfx
