#pragma once
// Draws the active scene of a world through its follow camera: the maps' tile layers
// (from their tileset, only the tiles in view), then every visible sprite by sorting
// order (ties: higher on screen first, so nearer objects overlap farther ones), then the
// world-space labels and bars over the avatars. Sprites
// with an animator show the animator's current frame of its set's sheet; a negative
// scale or flip mirrors them; colour and alpha tint them.
#include <cstdint>
#include <string>
#include <vector>

#include "core/vec.h"
#include "gfx/ui_layout.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace kop::engine {
class World;
class MapData;
struct TilesetRef;
}  // namespace kop::engine

namespace kop::gfx {

class TextureCache;
class TextCache;

// World units -> window pixels for one frame.
struct ViewTransform {
  Vec2 center;               // camera position, world units
  float pixelsPerUnit = 72;  // window height / (2 x orthographic size)
  int width = 0, height = 0;

  Vec2 toScreen(Vec2 world) const {
    return {(world.x - center.x) * pixelsPerUnit + static_cast<float>(width) / 2.0f,
            static_cast<float>(height) / 2.0f - (world.y - center.y) * pixelsPerUnit};
  }
  Vec2 toWorld(Vec2 screen) const {
    return {(screen.x - static_cast<float>(width) / 2.0f) / pixelsPerUnit + center.x,
            (static_cast<float>(height) / 2.0f - screen.y) / pixelsPerUnit + center.y};
  }
};

ViewTransform viewFor(const engine::World& world, int width, int height);

// The art reference of a tileset: its image path from "art/" on, without extension
// ("../art/world/tiles.png" -> "world/tiles"); "world/tiles" when nothing says otherwise.
std::string tilesetArtRef(const engine::TilesetRef& tileset);

// Moves name labels (window pixels) up until none overlaps another; the lowest one keeps its place.
void separateLabels(std::vector<PixelRect>& boxes);

struct SceneDrawStats {
  int tiles = 0;
  int sprites = 0;
  int texts = 0;
};

class SceneRenderer {
 public:
  SceneRenderer(SDL_Renderer* renderer, TextureCache& textures, TextCache& texts)
      : renderer_(renderer), textures_(textures), texts_(texts) {}
  ~SceneRenderer();
  SceneDrawStats draw(engine::World& world, int width, int height);
  // Drops the composed maps (the renderer lost its target textures, or tests want a redraw).
  void invalidate();
  // Compose each map's tile layers once into one picture and draw that (default); off:
  // draw the visible tiles one by one every frame.
  bool composeMaps = true;

 private:
  struct Composed {
    std::uint64_t componentId = 0;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
  };
  int drawTiles(engine::World& world, const ViewTransform& view);
  // Draws every tile of the map at 1:1 into `target` (null: straight to the screen through `view`).
  int drawMapTiles(const engine::MapData& data, const ViewTransform* view);
  const Composed* composed(const engine::MapData& data);
  int drawSprites(engine::World& world, const ViewTransform& view);
  // Names over the avatars and release bars: world-space labels and bars, always upright.
  int drawWorldUi(engine::World& world, const ViewTransform& view);
  SDL_Renderer* renderer_;
  TextureCache& textures_;
  TextCache& texts_;
  std::vector<Composed> composed_;
};

}  // namespace kop::gfx
