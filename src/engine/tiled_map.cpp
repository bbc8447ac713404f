/*
 * Turns a Tiled JSON map into plain data and then into game objects. loadTiledMap() reads the file
 * and parseTiledMap() fills a TiledMap, walking layers recursively so that nested groups pass
 * their offsets down to objects. Pixel coordinates with y down become world units with y up on the
 * way. buildMap() then creates one object per map object under a common root and picks colliders
 * by looking its type up in the vocabulary. Parsing stops at the first error, and the output may
 * then be partly filled.
 */
#include "engine/tiled_map.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/collider.h"
#include "engine/game_object.h"
#include "engine/world.h"

namespace kop::engine {
namespace {

// Flags stored in the top bits of a gid: horizontal, vertical and diagonal flip. They must be
// removed before the gid can serve as a tile number.
constexpr std::uint32_t kFlipH = 0x80000000u, kFlipV = 0x40000000u, kFlipD = 0x20000000u;

bool decodeBase64(std::string_view in, std::vector<std::uint8_t>& out) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Each character adds 6 bits and a byte is taken once 8 are present. "AQ" gives 0 and 16, so 12
  // bits: the byte 1 comes out and 4 bits stay. Older bits may fall off the top of the buffer, as
  // only the lowest ones are still needed. Padding and line breaks are skipped; another unknown
  // character fails the decode.
  unsigned buffer = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=' || c == '\n' || c == '\r' || c == ' ') continue;
    const int v = value(c);
    if (v < 0) return false;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return true;
}

// Tiled keeps properties as [{"name":..,"type":..,"value":..}]; older files as a plain object.
nlohmann::json readProperties(const nlohmann::json& j) {
  nlohmann::json out = nlohmann::json::object();
  if (!j.contains("properties")) return out;
  const auto& p = j["properties"];
  if (p.is_array()) {
    for (auto& e : p)
      if (e.is_object() && e.contains("name") && e["name"].is_string())
        out[e["name"].get<std::string>()] = e.value("value", nlohmann::json());
  } else if (p.is_object()) {
    out = p;
  }
  return out;
}

// Negating y turns Tiled's downward axis into the world's upward one.
Vec2 toWorld(double xPx, double yPx) {
  return {static_cast<float>(xPx / kPixelsPerUnit), static_cast<float>(-yPx / kPixelsPerUnit)};
}

Status parseTileLayer(const nlohmann::json& l, TileLayer& t) {
  t.name = l.value("name", "");
  t.width = l.value("width", 0);
  t.height = l.value("height", 0);
  t.visible = l.value("visible", true);
  t.opacity = l.value("opacity", 1.f);
  t.offsetPx = {l.value("offsetx", 0.f), l.value("offsety", 0.f)};
  // The product is taken in 64 bits because 65536 x 65536 would overflow an int. The cap of
  // 16777216 tiles also keeps the int product in the message further down in range.
  if (t.width < 0 || t.height < 0 || static_cast<long long>(t.width) * t.height > 16 * 1024 * 1024)
    return Status::failure("tile layer '" + t.name + "' has a bad size");
  std::vector<std::uint32_t> raw;
  if (!l.contains("data"))
    return Status::failure("tile layer '" + t.name + "' has no data (infinite maps are not supported)");
  const auto& d = l["data"];
  if (d.is_array()) {
    for (auto& v : d) {
      if (!v.is_number_unsigned() && !v.is_number_integer())
        return Status::failure("tile layer '" + t.name + "' has a bad gid");
      // Gids with the horizontal flip bit, such as 2147483649, exceed a signed 32-bit int, so they
      // are read wide and then narrowed.
      raw.push_back(static_cast<std::uint32_t>(v.get<std::uint64_t>()));
    }
  } else if (d.is_string()) {
    if (l.value("encoding", "") != "base64" || !l.value("compression", "").empty())
      return Status::failure("tile layer '" + t.name + "' uses an unsupported encoding or compression");
    std::vector<std::uint8_t> bytes;
    // Each tile takes four bytes, so a remainder means truncated data.
    if (!decodeBase64(d.get<std::string>(), bytes) || bytes.size() % 4)
      return Status::failure("tile layer '" + t.name + "' has bad base64 data");
    for (std::size_t i = 0; i < bytes.size(); i += 4)
      raw.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | static_cast<std::uint32_t>(bytes[i + 3]) << 24);
  } else {
    return Status::failure("tile layer '" + t.name + "' has bad data");
  }
  // Ensures that gids and flips both end up with exactly width x height entries, in the order of
  // the data.
  if (raw.size() != static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height))
    return Status::failure("tile layer '" + t.name + "' holds " + std::to_string(raw.size()) + " tiles, expected " +
                           std::to_string(t.width * t.height));
  t.gids.reserve(raw.size());
  t.flips.reserve(raw.size());
  for (std::uint32_t g : raw) {
    // Packs the flips into bits 1, 2 and 4, so 0x80000005 is stored as flips 1 and gid 5.
    t.flips.push_back(
        static_cast<std::uint8_t>(((g & kFlipH) ? 1 : 0) | ((g & kFlipV) ? 2 : 0) | ((g & kFlipD) ? 4 : 0)));
    t.gids.push_back(g & ~(kFlipH | kFlipV | kFlipD | 0x10000000u));
  }
  return Status::success();
}

// Converts one object to world units. Boxes and tile objects get their centre as position, whereas
// points and outlines keep their own anchor.
MapObject parseObject(const nlohmann::json& o, const std::string& layerName, Vec2 layerOffsetPx) {
  MapObject m;
  m.id = o.value("id", 0);
  m.name = o.value("name", "");
  m.type = o.value("type", "");
  // The type may be stored under "class" instead, which is read only when "type" is empty.
  if (m.type.empty()) m.type = o.value("class", "");
  m.layer = layerName;
  const double x = o.value("x", 0.0) + layerOffsetPx.x, y = o.value("y", 0.0) + layerOffsetPx.y;
  const double w = o.value("width", 0.0), h = o.value("height", 0.0);
  const double turn = o.value("rotation", 0.0);
  // The sign changes because flipping the y axis reverses the direction of turning.
  m.rotation = static_cast<float>(-turn);
  // Tiled turns objects clockwise about their (x, y) corner, in pixels with y down.
  auto turned = [turn](double dx, double dy) {
    // Finds where a corner-to-centre offset lands after the turn. A 64 x 32 box at (100, 100)
    // turned by 90 degrees has offset (32, 16), which becomes (-16, 32), so its centre is (84,
    // 132) pixels.
    const double r = turn * 3.14159265358979 / 180, c = std::cos(r), s = std::sin(r);
    return std::pair<double, double>{dx * c - dy * s, dx * s + dy * c};
  };
  m.properties = readProperties(o);
  m.gid = static_cast<std::uint32_t>(o.value("gid", 0u)) & ~(kFlipH | kFlipV | kFlipD);
  m.isPoint = o.value("point", false);
  const char* pointsKey = o.contains("polyline") ? "polyline" : o.contains("polygon") ? "polygon" : nullptr;
  if (pointsKey) {
    m.closed = std::string_view(pointsKey) == "polygon";
    m.position = toWorld(x, y);
    // Outline points are relative to the object in the file; adding x and y makes them absolute
    // world positions.
    for (auto& p : o[pointsKey]) m.points.push_back(toWorld(x + p.value("x", 0.0), y + p.value("y", 0.0)));
  } else if (m.isPoint) {
    m.position = toWorld(x, y);
  } else if (m.gid) {
    // Tile objects hang from their bottom-left corner.
    const auto [dx, dy] = turned(w / 2, -h / 2);
    m.position = toWorld(x + dx, y + dy);
    m.size = {static_cast<float>(w / kPixelsPerUnit), static_cast<float>(h / kPixelsPerUnit)};
  } else {
    const auto [dx, dy] = turned(w / 2, h / 2);
    m.position = toWorld(x + dx, y + dy);
    m.size = {static_cast<float>(w / kPixelsPerUnit), static_cast<float>(h / kPixelsPerUnit)};
    // A zero-size rectangle is a point to the game.
    if (w == 0 && h == 0) m.isPoint = true;
  }
  return m;
}

Status parseLayers(const nlohmann::json& layers, TiledMap& out, Vec2 offsetPx) {
  for (auto& l : layers) {
    if (!l.is_object()) return Status::failure("a layer is not an object");
    const std::string type = l.value("type", "");
    // Offsets add up through nesting: an object layer at 5 inside a group at 10 shifts its objects
    // by 15 pixels. Layer types not handled below are skipped without an error.
    const Vec2 off{offsetPx.x + l.value("offsetx", 0.f), offsetPx.y + l.value("offsety", 0.f)};
    if (type == "tilelayer") {
      TileLayer t;
      if (Status s = parseTileLayer(l, t); !s) return s;
      out.tileLayers.push_back(std::move(t));
    } else if (type == "objectgroup") {
      if (!l.contains("objects") || !l["objects"].is_array()) continue;
      for (auto& o : l["objects"])
        if (o.is_object()) out.objects.push_back(parseObject(o, l.value("name", ""), off));
    } else if (type == "group") {
      if (l.contains("layers"))
        if (Status s = parseLayers(l["layers"], out, off); !s) return s;
    }
  }
  return Status::success();
}

}  // namespace

Status parseTiledMap(const nlohmann::json& j, TiledMap& out) {
  out = {};
  if (!j.is_object()) return Status::failure("a map is a JSON object");
  // value() falls back to its default only for a missing key; a key of the wrong type, such as a
  // text width, throws. The catch below turns that into a failure for the nested parsers as well.
  try {
    if (j.value("orientation", "orthogonal") != "orthogonal")
      return Status::failure("only orthogonal maps are supported");
    out.width = j.value("width", 0);
    out.height = j.value("height", 0);
    out.tileWidth = j.value("tilewidth", 32);
    out.tileHeight = j.value("tileheight", 32);
    out.properties = readProperties(j);
    if (j.contains("tilesets"))
      for (auto& t : j["tilesets"]) {
        TilesetRef ref;
        ref.firstGid = t.value("firstgid", 1u);
        ref.source = t.value("source", "");
        // Without a name, the source's file stem is used: "tiles/cave.tsx" gives "cave". The
        // source file itself is not opened, so fields absent from the map keep the defaults given
        // here.
        ref.name = t.value("name", std::filesystem::path(ref.source).stem().string());
        ref.image = t.value("image", "");
        ref.tileWidth = t.value("tilewidth", out.tileWidth);
        ref.tileHeight = t.value("tileheight", out.tileHeight);
        ref.columns = t.value("columns", 0);
        ref.tileCount = t.value("tilecount", 0);
        out.tilesets.push_back(std::move(ref));
      }
    if (j.contains("layers")) {
      if (!j["layers"].is_array()) return Status::failure("\"layers\" is not an array");
      if (Status s = parseLayers(j["layers"], out, {}); !s) return s;
    }
  } catch (const nlohmann::json::exception& e) {
    return Status::failure(std::string("bad map: ") + e.what());
  }
  return Status::success();
}

Status loadTiledMap(const std::filesystem::path& file, TiledMap& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Status::failure("cannot open map " + file.string());
  std::stringstream ss;
  ss << in.rdbuf();
  // The false argument turns off parse exceptions; bad text yields a discarded value, tested next.
  nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
  if (j.is_discarded()) return Status::failure("map " + file.string() + " is not valid JSON");
  Status s = parseTiledMap(j, out);
  if (!s) s.message = file.string() + ": " + s.message;
  return s;
}

// The pointer refers into this component's own properties, so it must not outlive them. A missing
// key gives null.
const nlohmann::json* MapObjectInfo::property(std::string_view key) const {
  auto it = object.properties.find(key);
  return it == object.properties.end() ? nullptr : &*it;
}

// The fallback also covers a property that exists but is not a string, such as the number 3.
std::string MapObjectInfo::stringProperty(std::string_view key, std::string_view fallback) const {
  const nlohmann::json* p = property(key);
  return p && p->is_string() ? p->get<std::string>() : std::string(fallback);
}

void MapObjectInfo::describe(nlohmann::json& out) const {
  out["type"] = object.type;
  out["properties"] = object.properties;
  // Only the number of points is written, and the key is absent for objects without an outline.
  if (!object.points.empty()) out["points"] = object.points.size();
}

void MapData::describe(nlohmann::json& out) const {
  out["width"] = map.width;
  out["height"] = map.height;
  out["tileLayers"] = map.tileLayers.size();
  out["objects"] = map.objects.size();
}

// Creates a "Map" root and parents every map object to it. A type listed as both solid and trigger
// becomes solid, because that set is tested first. Unknown types still get their object and
// MapObjectInfo, just no collider.
GameObject& buildMap(World& world, const TiledMap& map, const MapVocabulary& vocabulary) {
  GameObject& root = world.create("Map");
  root.addComponent<MapData>(map);
  std::set<std::string, std::less<>> reported;
  for (const MapObject& m : map.objects) {
    // Unnamed objects are called by their type.
    GameObject& o = world.create(m.name.empty() ? m.type : m.name, &root);
    o.setTag(m.type);
    o.setPosition({m.position.x, m.position.y, 0});
    o.setRotation(m.rotation);
    o.addComponent<MapObjectInfo>(m);
    if (vocabulary.solidTypes.contains(m.type)) {
      BoxColliderDef def;
      def.size = m.size;
      o.addComponent<BoxCollider>(def);
    } else if (vocabulary.triggerTypes.contains(m.type)) {
      BoxColliderDef def;
      def.size = m.size;
      def.isTrigger = true;
      // This is the custom property named "layer", not the Tiled layer holding the object, which
      // is kept in m.layer. If it is absent or not a string, the vocabulary's trigger layer
      // applies unless that is empty.
      const nlohmann::json* layer = o.getComponent<MapObjectInfo>()->property("layer");
      if (layer && layer->is_string())
        o.setLayer(layer->get<std::string>());
      else if (!vocabulary.triggerLayer.empty())
        o.setLayer(vocabulary.triggerLayer);
      o.addComponent<BoxCollider>(def);
    } else if (!vocabulary.plainTypes.contains(m.type) && reported.insert(m.type).second) {
      world.log().warn("{}: map object type '{}' (object '{}', id {}) is not known; created as a plain object",
                       world.name(), m.type, m.name, m.id);
    }
  }
  return root;
}

}  // namespace kop::engine
