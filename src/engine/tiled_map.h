#pragma once
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/vec.h"
#include "engine/component.h"
#include "engine/map_vocabulary.h"
#include "engine/status.h"

namespace kop::engine {

class World;
class GameObject;

inline constexpr float kPixelsPerUnit = 32;

// A tile layer kept for the renderer: gids row by row from the top-left (0 = empty; flip bits cleared and
// kept in `flips`, bit 31 horizontal, 30 vertical, 29 diagonal).
struct TileLayer {
  std::string name;
  int width = 0, height = 0;
  std::vector<std::uint32_t> gids;
  std::vector<std::uint8_t> flips;  // per tile: bit0 horizontal, bit1 vertical, bit2 diagonal
  bool visible = true;
  float opacity = 1;
  Vec2 offsetPx;
};

struct TilesetRef {
  std::uint32_t firstGid = 1;
  std::string name;    // the tileset's name, or the file stem of an external tileset
  std::string source;  // external tileset file, if any
  std::string image;   // embedded tileset image, if any
  int tileWidth = 32, tileHeight = 32, columns = 0, tileCount = 0;
};

// One map object converted to world units (y up, 1 unit = 32 px); `position` is the centre of a rectangle
// or tile object, the point itself for a point, the origin of a polyline or polygon.
struct MapObject {
  int id = 0;
  std::string name;
  std::string type;   // Tiled "type", or "class" in Tiled 1.9+
  std::string layer;  // object layer it came from
  Vec2 position;
  Vec2 size;           // world units; zero for points and polylines
  float rotation = 0;  // degrees, counter-clockwise (Tiled's are clockwise)
  bool isPoint = false;
  std::vector<Vec2> points;                              // polyline / polygon points, world coordinates
  bool closed = false;                                   // polygon
  std::uint32_t gid = 0;                                 // tile objects
  nlohmann::json properties = nlohmann::json::object();  // custom properties: name -> value
};

struct TiledMap {
  int width = 0, height = 0;            // in tiles
  int tileWidth = 32, tileHeight = 32;  // in px
  std::vector<TileLayer> tileLayers;
  std::vector<TilesetRef> tilesets;
  std::vector<MapObject> objects;
  nlohmann::json properties = nlohmann::json::object();
};

// Reads a Tiled JSON map (orthogonal; tile data as plain arrays or base64 without compression).
Status parseTiledMap(const nlohmann::json& j, TiledMap& out);
Status loadTiledMap(const std::filesystem::path& file, TiledMap& out);

// Holds a map's data on the map's root object (the renderer draws its tile layers).
class MapData : public Component {
 public:
  explicit MapData(TiledMap loaded) : map(std::move(loaded)) {}
  std::string_view typeName() const override { return "MapData"; }
  void describe(nlohmann::json& out) const override;
  TiledMap map;
};

// Keeps a map object's custom properties and shape on the object built from it.
class MapObjectInfo : public Component {
 public:
  explicit MapObjectInfo(MapObject mapObject) : object(std::move(mapObject)) {}
  std::string_view typeName() const override { return "MapObjectInfo"; }
  void describe(nlohmann::json& out) const override;
  MapObject object;
  const nlohmann::json* property(std::string_view key) const;
  std::string stringProperty(std::string_view key, std::string_view fallback = "") const;
  const std::vector<Vec2>& points() const { return object.points; }
};

// Builds scene objects from a map: a root object "Map" with MapData, and under it one object per map
// object, named by its Tiled name (or its type when unnamed), tagged with its type, placed at its centre.
// Solid types become static solid boxes, trigger types static trigger boxes on the vocabulary's trigger
// layer (or the object's "layer" property). Every object keeps its properties and points in a
// MapObjectInfo. Types the vocabulary lacks are reported once per type and still created as plain objects.
// Returns the root.
GameObject& buildMap(World& world, const TiledMap& map, const MapVocabulary& vocabulary);

}  // namespace kop::engine
