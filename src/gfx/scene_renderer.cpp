/*
 * Draws one frame in three passes over a single camera transform: map tiles, then sprites, then
 * world-space bars and labels, so later passes cover earlier ones. World y points up while window
 * and map pixels run down, which is why y is subtracted where the two meet. Maps are normally
 * painted once into a target texture and copied from there; drawing tile by tile is both how that
 * picture is made and the fallback when it cannot be. Colour and alpha stay on a texture, so they
 * are set again before each tile, sprite or label copy.
 */
#include "gfx/scene_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "avatar/world_ui.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/sprite_renderer.h"
#include "engine/tiled_map.h"
#include "engine/world.h"
#include "gfx/text_cache.h"
#include "gfx/texture_cache.h"

namespace kop::gfx {

using namespace kop::engine;

namespace {
Uint8 u8(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
}  // namespace

// The pixel scale comes from the window height alone, so a wider window shows more of the map
// instead of stretching it. With height 720 and orthographic size 5 it is 720 / 10 = 72 pixels per
// unit.
ViewTransform viewFor(const World& world, int width, int height) {
  ViewTransform v;
  v.width = width;
  v.height = height;
  auto& w = const_cast<World&>(world);
  auto& cam = w.camera();
  Vec3 p = cam.position();
  v.center = {p.x, p.y};
  float ortho = cam.orthographicSize > 0.01f ? cam.orthographicSize : 5.0f;
  v.pixelsPerUnit = static_cast<float>(height) / (2.0f * ortho);
  const MapData* map = w.findComponent<MapData>(true);
  if (!map) return v;
  // With no such object the camera's own position is kept; with several, the last one listed wins.
  if (!cam.follow) {
    // Nothing to follow yet (no avatar): the room where avatars wait, not the map's corner.
    for (const auto& o : map->map.objects)
      if (o.type == "WaitingPoint") v.center = o.position;
  }
  // The view stays on the map, so no empty band shows along its edges; a map smaller than the view is centred.
  const Vec3 origin = map->gameObject().position();
  const float mapW = static_cast<float>(map->map.width * map->map.tileWidth) / kPixelsPerUnit;
  const float mapH = static_cast<float>(map->map.height * map->map.tileHeight) / kPixelsPerUnit;
  if (mapW <= 0 || mapH <= 0) return v;
  // Keeps a view of half-size `half` between lo and hi: on a map from 0 to 30 with half 10, a
  // centre of 3 becomes 10 and one of 28 becomes 20. The centring case is tested first because
  // clamp needs a lower bound that is not above the upper one.
  auto hold = [](float c, float lo, float hi, float half) {
    return hi - lo <= 2 * half ? (lo + hi) / 2 : std::clamp(c, lo + half, hi - half);
  };
  v.center.x = hold(v.center.x, origin.x, origin.x + mapW, static_cast<float>(width) / 2 / v.pixelsPerUnit);
  v.center.y = hold(v.center.y, origin.y - mapH, origin.y, static_cast<float>(height) / 2 / v.pixelsPerUnit);
  return v;
}

// Sorts indices, not boxes, so each box keeps its place in the vector and callers can match it to
// its label. Window y grows downwards, so the largest y is the lowest label and moving up means a
// smaller y. Two overlapping 20-pixel labels at 100 and 95 end at 100 and 79 (100 - 20 - 1).
void separateLabels(std::vector<PixelRect>& boxes) {
  auto overlap = [](const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  };
  std::vector<std::size_t> order(boxes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The lowest label keeps its place; each one above it moves up until it is clear of those placed.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return boxes[a].y > boxes[b].y; });
  std::vector<std::size_t> placed;
  for (std::size_t i : order) {
    // Clearing one label can run into another already passed in this scan, so it repeats until a
    // full pass moves nothing. Each move goes strictly upwards, so the loop ends.
    for (bool moved = true; moved;) {
      moved = false;
      for (std::size_t j : placed)
        if (overlap(boxes[i], boxes[j])) {
          boxes[i].y = boxes[j].y - boxes[i].h - 1;
          moved = true;
        }
    }
    placed.push_back(i);
  }
}

std::string tilesetArtRef(const TilesetRef& tileset) {
  std::string img = tileset.image;
  auto at = img.rfind("art/");
  if (at != std::string::npos) {
    img = img.substr(at + 4);
    auto dot = img.rfind('.');
    if (dot != std::string::npos) img.resize(dot);
    if (!img.empty()) return img;
  }
  return "world/tiles";
}

SceneDrawStats SceneRenderer::draw(World& world, int width, int height) {
  ViewTransform view = viewFor(world, width, height);
  SceneDrawStats stats;
  stats.tiles = drawTiles(world, view);
  stats.sprites = drawSprites(world, view);
  stats.texts = drawWorldUi(world, view);
  return stats;
}

// SDL frees a renderer's textures along with it, so this object must be destroyed before the
// renderer is.
SceneRenderer::~SceneRenderer() { invalidate(); }

void SceneRenderer::invalidate() {
  for (auto& c : composed_)
    if (c.texture) SDL_DestroyTexture(c.texture);
  composed_.clear();
}

// Looks a map up by component id and paints it on the first request; later tile changes show only
// after invalidate(). A failed attempt is stored too, with a null texture, so it is not retried
// while the entry stays and the caller draws tile by tile. The returned pointer aims into
// composed_ and holds only until that list next changes.
const SceneRenderer::Composed* SceneRenderer::composed(const MapData& data) {
  for (auto& c : composed_)
    if (c.componentId == data.id()) return c.texture ? &c : nullptr;
  // A map seen for the first time (a new scene): forget the old ones, compose this one.
  invalidate();
  Composed c;
  c.componentId = data.id();
  c.width = data.map.width * data.map.tileWidth;
  c.height = data.map.height * data.map.tileHeight;
  SDL_RendererInfo info;
  // The renderer must be able to draw into textures and the picture must fit its limits, where 0
  // means that SDL reports no limit.
  bool fits = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE) && c.width > 0 &&
              c.height > 0 && (info.max_texture_width == 0 || c.width <= info.max_texture_width) &&
              (info.max_texture_height == 0 || c.height <= info.max_texture_height);
  if (fits)
    c.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, c.width, c.height);
  if (c.texture) {
    // The target in use is put back afterwards, otherwise the rest of the frame would land in the
    // map picture.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, c.texture);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    drawMapTiles(data, nullptr);
    SDL_SetRenderTarget(renderer_, previous);
    SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
  }
  composed_.push_back(c);
  return c.texture ? &composed_.back() : nullptr;
}

int SceneRenderer::drawTiles(World& world, const ViewTransform& view) {
  int drawn = 0;
  for (MapData* data : world.findComponents<MapData>()) {
    if (data->map.tilesets.empty()) continue;
    const Composed* c = composeMaps ? composed(*data) : nullptr;
    if (!c) {
      drawn += drawMapTiles(*data, &view);
      continue;
    }
    // One picture for the whole map: copy only the part in view (whole map pixels, a
    // little more than the window), placed exactly where those pixels fall on screen.
    Vec3 origin = data->gameObject().position();
    Vec2 tl = view.toWorld({0, 0}), br = view.toWorld({float(view.width), float(view.height)});
    // At 32 pixels per unit, a view starting 2.5 units right of the origin gives map pixel 80, and
    // 79 with the margin. Clamping to the picture before the target is computed keeps both
    // rectangles on the same part of the map.
    int x0 = std::max(0, static_cast<int>(std::floor((tl.x - origin.x) * kPixelsPerUnit)) - 1);
    int y0 = std::max(0, static_cast<int>(std::floor((origin.y - tl.y) * kPixelsPerUnit)) - 1);
    int x1 = std::min(c->width, static_cast<int>(std::ceil((br.x - origin.x) * kPixelsPerUnit)) + 1);
    int y1 = std::min(c->height, static_cast<int>(std::ceil((origin.y - br.y) * kPixelsPerUnit)) + 1);
    if (x1 <= x0 || y1 <= y0) continue;  // the map is out of view
    SDL_Rect src{x0, y0, x1 - x0, y1 - y0};
    // Placed from the whole-pixel corner rather than the window corner, so the fraction lost by
    // rounding becomes an offset and scrolling stays smooth.
    Vec2 at = view.toScreen(
        {origin.x + static_cast<float>(x0) / kPixelsPerUnit, origin.y - static_cast<float>(y0) / kPixelsPerUnit});
    float scale = view.pixelsPerUnit / kPixelsPerUnit;
    SDL_FRect dst{at.x, at.y, static_cast<float>(src.w) * scale, static_cast<float>(src.h) * scale};
    SDL_RenderCopyF(renderer_, c->texture, &src, &dst);
    ++drawn;
  }
  return drawn;
}

// With a null view, positions are map pixels from the picture's top-left; with a view they are
// window pixels and only the rows and columns in view are visited.
int SceneRenderer::drawMapTiles(const MapData& data, const ViewTransform* view) {
  int drawn = 0;
  {
    const TiledMap& map = data.map;
    Vec3 origin = data.gameObject().position();
    // Tilesets by first gid, highest first, so the owner of a gid is the first one not above it.
    std::vector<const TilesetRef*> sets;
    for (const auto& t : map.tilesets) sets.push_back(&t);
    // Gids are numbered across tilesets: with first gids 1 and 101, gid 150 belongs to the second,
    // as its tile 49.
    std::sort(sets.begin(), sets.end(), [](auto* a, auto* b) { return a->firstGid > b->firstGid; });
    std::vector<const TextureInfo*> textures;
    for (auto* t : sets) textures.push_back(&textures_.get(tilesetArtRef(*t)));

    const float tileUnitsW = static_cast<float>(map.tileWidth) / kPixelsPerUnit,
                tileUnitsH = static_cast<float>(map.tileHeight) / kPixelsPerUnit;
    for (const TileLayer& layer : map.tileLayers) {
      if (!layer.visible || layer.opacity <= 0 || layer.width <= 0) continue;
      int c0 = 0, c1 = layer.width - 1, r0 = 0, r1 = layer.height - 1;
      Vec2 layerOrigin{origin.x + layer.offsetPx.x / kPixelsPerUnit, origin.y - layer.offsetPx.y / kPixelsPerUnit};
      if (view) {
        // Visible tile range: world x = origin + col, world y = origin - row (top edge).
        Vec2 topLeft = view->toWorld({0, 0}), bottomRight = view->toWorld({float(view->width), float(view->height)});
        // Both ends are inclusive and clamped to the layer; when it is wholly out of view the
        // first passes the last and the loops do nothing.
        c0 = std::max(0, static_cast<int>(std::floor((topLeft.x - layerOrigin.x) / tileUnitsW)));
        c1 = std::min(layer.width - 1, static_cast<int>(std::floor((bottomRight.x - layerOrigin.x) / tileUnitsW)));
        r0 = std::max(0, static_cast<int>(std::floor((layerOrigin.y - topLeft.y) / tileUnitsH)));
        r1 = std::min(layer.height - 1, static_cast<int>(std::floor((layerOrigin.y - bottomRight.y) / tileUnitsH)));
      }
      const float ppu = view ? view->pixelsPerUnit : kPixelsPerUnit;
      const float tw = tileUnitsW * ppu, th = tileUnitsH * ppu;
      for (int row = r0; row <= r1; ++row) {
        for (int col = c0; col <= c1; ++col) {
          std::size_t i = static_cast<std::size_t>(row) * layer.width + col;
          // A layer's list may be shorter than width times height; the cells it lacks are skipped,
          // as is gid 0, the empty cell.
          if (i >= layer.gids.size()) continue;
          std::uint32_t gid = layer.gids[i];
          if (gid == 0) continue;
          std::size_t s = 0;
          while (s < sets.size() && sets[s]->firstGid > gid) ++s;
          if (s == sets.size() || !textures[s]->texture) continue;
          const TilesetRef& ts = *sets[s];
          const TextureInfo& tex = *textures[s];
          int local = static_cast<int>(gid - ts.firstGid);
          // Without a column count it is worked out from the sheet: 256 pixels with 32-pixel tiles
          // make 8 columns, so tile 10 is at column 2, row 1. The max calls keep both divisors
          // above zero.
          int cols = ts.columns > 0 ? ts.columns : std::max(1, tex.width / std::max(1, ts.tileWidth));
          SDL_Rect src{(local % cols) * ts.tileWidth, (local / cols) * ts.tileHeight, ts.tileWidth, ts.tileHeight};
          // Into the composed picture: map pixels from the map's top-left; on screen: through the view.
          Vec2 p = view ? view->toScreen({layerOrigin.x + static_cast<float>(col) * tileUnitsW,
                                          layerOrigin.y - static_cast<float>(row) * tileUnitsH})
                        : Vec2{layer.offsetPx.x + static_cast<float>(col) * static_cast<float>(tw),
                               layer.offsetPx.y + static_cast<float>(row) * static_cast<float>(th)};
          // Whole-pixel edges from the neighbour's start so tiles never leave seams.
          int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y));
          // Tiles 22.5 pixels wide start at 0, 22 and 45, so the first is 22 wide and the second
          // 23.
          SDL_Rect dst{x0, y0, static_cast<int>(std::floor(p.x + tw)) - x0,
                       static_cast<int>(std::floor(p.y + th)) - y0};
          std::uint8_t f = i < layer.flips.size() ? layer.flips[i] : 0;
          int flip = ((f & 1) ? SDL_FLIP_HORIZONTAL : 0) | ((f & 2) ? SDL_FLIP_VERTICAL : 0);
          // A diagonal flip swaps the axes: a quarter turn plus a horizontal mirror.
          double angle = 0;
          if (f & 4) {
            angle = 90;
            flip ^= SDL_FLIP_HORIZONTAL;
          }
          // The sheet may be shared with other draws, whose tint or opacity would otherwise carry
          // over to this tile.
          SDL_SetTextureAlphaMod(tex.texture, u8(layer.opacity));
          SDL_SetTextureColorMod(tex.texture, 255, 255, 255);
          SDL_RenderCopyEx(renderer_, tex.texture, &src, &dst, angle, nullptr, static_cast<SDL_RendererFlip>(flip));
          ++drawn;
        }
      }
    }
  }
  return drawn;
}

// Collects first, since the drawing order depends on the whole set, then paints in that order. The
// sort is stable, so full ties keep the order in which the world lists them.
int SceneRenderer::drawSprites(World& world, const ViewTransform& view) {
  struct Item {
    SpriteRenderer* sprite;
    float depthY;  // the y of the object's root: an avatar's parts stand where the avatar stands
    int level;     // how deep below that root
  };
  std::vector<Item> items;
  for (SpriteRenderer* s : world.findComponents<SpriteRenderer>()) {
    if (!s->visible() || s->color.a <= 0) continue;
    const GameObject* root = &s->gameObject();
    int level = 0;
    for (; root->parent(); root = root->parent()) ++level;
    items.push_back({s, root->position().y, level});
  }
  // Sorting order first; then higher on screen first, so nearer objects overlap farther ones; within one
  // object, what hangs below draws over what it hangs from (the bag a robber carries over the robber).
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.sprite->sortingOrder != b.sprite->sortingOrder) return a.sprite->sortingOrder < b.sprite->sortingOrder;
    if (a.depthY != b.depthY) return a.depthY > b.depthY;
    return a.level < b.level;
  });
  int drawn = 0;
  for (const Item& it : items) {
    SpriteRenderer& s = *it.sprite;
    GameObject& obj = s.gameObject();
    const Animator* anim = obj.getComponent<Animator>();
    SDL_Rect src{};
    const TextureInfo* tex = nullptr;
    float wPx = 0, hPx = 0;
    // An active animator with a set and a frame decides the picture, and the sprite name is then
    // ignored even if the sheet has no texture. With a frame below 0 the sprite's own picture is
    // used.
    if (anim && anim->isActiveAndEnabled() && anim->animationSet() && anim->currentFrame() >= 0) {
      const AnimationSet& set = *anim->animationSet();
      tex = &textures_.get(set.sheet.empty() ? set.name : set.sheet);
      if (!tex->texture) continue;
      int cols = std::max(1, tex->width / std::max(1, set.frameWidth));
      int frame = anim->currentFrame();
      src = {(frame % cols) * set.frameWidth, (frame / cols) * set.frameHeight, set.frameWidth, set.frameHeight};
      wPx = static_cast<float>(set.frameWidth);
      hPx = static_cast<float>(set.frameHeight);
    } else {
      if (s.sprite.empty()) continue;
      tex = &textures_.get(s.sprite);
      if (!tex->texture) continue;
      src = {0, 0, tex->width, tex->height};
      wPx = static_cast<float>(tex->width);
      hPx = static_cast<float>(tex->height);
    }
    Vec3 scale = obj.lossyScale();
    float w = wPx / kPixelsPerUnit * std::fabs(scale.x) * view.pixelsPerUnit;
    float h = hPx / kPixelsPerUnit * std::fabs(scale.y) * view.pixelsPerUnit;
    if (w < 0.5f || h < 0.5f) continue;
    const Vec3 at = obj.position();
    Vec2 c = view.toScreen({at.x, at.y});
    if (c.x + w < 0 || c.x - w > static_cast<float>(view.width) || c.y + h < 0 ||
        c.y - h > static_cast<float>(view.height))
      continue;
    SDL_FRect dst{c.x - w / 2, c.y - h / 2, w, h};
    // A mirrored scale and a flip cancel out: scale -1 with flipX set draws the picture
    // unmirrored.
    bool mirrorX = (scale.x < 0) != s.flipX, mirrorY = (scale.y < 0) != s.flipY;
    int flip = (mirrorX ? SDL_FLIP_HORIZONTAL : 0) | (mirrorY ? SDL_FLIP_VERTICAL : 0);
    SDL_SetTextureColorMod(tex->texture, u8(s.color.r), u8(s.color.g), u8(s.color.b));
    SDL_SetTextureAlphaMod(tex->texture, u8(s.color.a));
    // SDL turns clockwise for positive angles, while world rotation with y up runs the other way,
    // hence the minus sign.
    SDL_RenderCopyExF(renderer_, tex->texture, &src, &dst, -obj.rotation(), nullptr,
                      static_cast<SDL_RendererFlip>(flip));
    ++drawn;
  }
  return drawn;
}

int SceneRenderer::drawWorldUi(World& world, const ViewTransform& view) {
  int drawn = 0;
  // Labels are drawn at a fixed world height whatever their (counter-)scale: the scale
  // only exists to keep them unmirrored, and they are never drawn mirrored here.
  int px = std::clamp(static_cast<int>(std::lround(0.36f * view.pixelsPerUnit)), 8, 48);
  for (avatar::WorldBar* bar : world.findComponents<avatar::WorldBar>()) {
    if (!bar->isActiveAndEnabled()) continue;
    Vec3 p = bar->gameObject().position();
    Vec2 c = view.toScreen({p.x, p.y});
    float w = 1.2f * view.pixelsPerUnit, h = std::max(3.0f, 0.14f * view.pixelsPerUnit);
    SDL_FRect back{c.x - w / 2, c.y - h / 2, w, h};
    SDL_SetRenderDrawColor(renderer_, 20, 20, 30, 200);
    SDL_RenderFillRectF(renderer_, &back);
    SDL_FRect front{back.x, back.y, w * std::clamp(bar->fillAmount, 0.0f, 1.0f), h};
    SDL_SetRenderDrawColor(renderer_, 80, 220, 120, 255);
    SDL_RenderFillRectF(renderer_, &front);
    ++drawn;
  }
  struct Shown {
    const avatar::WorldText* label;
    const TextTexture* texture;
  };
  // shown and boxes run in parallel: one index means the same label in both, so they must be
  // filled together.
  std::vector<Shown> shown;
  std::vector<PixelRect> boxes;
  std::vector<std::size_t> stacking;  // the labels that move clear of each other, by position in `shown`
  for (avatar::WorldText* label : world.findComponents<avatar::WorldText>()) {
    if (!label->isActiveAndEnabled() || label->text.empty() || label->color.a <= 0) continue;
    Vec3 p = label->gameObject().position();
    Vec2 c = view.toScreen({p.x, p.y});
    // The text is not measured yet, so a fixed margin keeps labels whose centre is just outside
    // but whose ends may still show.
    if (c.x < -200 || c.x > static_cast<float>(view.width) + 200 || c.y < -50 ||
        c.y > static_cast<float>(view.height) + 50)
      continue;
    // A label without a size of its own takes px: at 72 pixels per unit, 0.36 x 72 = 25.92 rounds
    // to 26.
    const int size =
        label->size > 0 ? std::clamp(static_cast<int>(std::lround(label->size * view.pixelsPerUnit)), 6, 48) : px;
    const TextTexture& t = texts_.get(label->text, size, true);
    if (!t.texture) continue;
    if (label->stack) stacking.push_back(shown.size());
    shown.push_back({label, &t});
    const float tw = static_cast<float>(t.width), th = static_cast<float>(t.height);
    boxes.push_back({c.x - tw / 2, c.y - th / 2, tw, th});
  }
  // Avatars standing together would print their names over each other: the labels stack instead. Writing
  // fixed to the map (the blackboard's lines) stays where it is.
  std::vector<PixelRect> moving;
  // Only stacking labels enter the separation, and the k-th moved box then goes back to its own
  // index in boxes. With stacking {0, 2}, label 1 neither moves nor pushes the others.
  for (std::size_t i : stacking) moving.push_back(boxes[i]);
  separateLabels(moving);
  for (std::size_t k = 0; k < stacking.size(); ++k) boxes[stacking[k]] = moving[k];
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const avatar::WorldText& label = *shown[i].label;
    const TextTexture& t = *shown[i].texture;
    // Both copies share the truncated corner, so the shadow is exactly one pixel right of and
    // below the text.
    SDL_Rect shadow{static_cast<int>(boxes[i].x) + 1, static_cast<int>(boxes[i].y) + 1, t.width, t.height};
    SDL_SetTextureColorMod(t.texture, 0, 0, 0);
    SDL_SetTextureAlphaMod(t.texture, u8(label.color.a * 0.6f));
    SDL_RenderCopy(renderer_, t.texture, nullptr, &shadow);
    SDL_Rect dst{shadow.x - 1, shadow.y - 1, t.width, t.height};
    SDL_SetTextureColorMod(t.texture, u8(label.color.r), u8(label.color.g), u8(label.color.b));
    SDL_SetTextureAlphaMod(t.texture, u8(label.color.a));
    SDL_RenderCopy(renderer_, t.texture, nullptr, &dst);
    ++drawn;
  }
  return drawn;
}

}  // namespace kop::gfx
