#pragma once
// Textures of the art folder, loaded once by their reference ("characters/POL01",
// "world/tiles") from <content>/art/<ref>.png. A missing picture is logged once and
// then drawn as nothing.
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
