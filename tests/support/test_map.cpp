/*
 * Builds a walled room in code from rectangles and points, numbering the objects in the order they
 * are added, and wraps the builder in a map source that ignores the requested scene name.
 */
#include "support/test_map.h"

namespace kop::test {
namespace {

engine::MapObject rect(int id, const char* type, Vec2 centre, Vec2 size) {
  engine::MapObject o;
  o.id = id;
  o.type = type;
  o.layer = "Objects";
  o.position = centre;
  o.size = size;
  return o;
}

engine::MapObject point(int id, const char* type, Vec2 at) {
  engine::MapObject o;
  o.id = id;
  o.type = type;
  o.layer = "Objects";
  o.position = at;
  o.isPoint = true;
  return o;
}

}  // namespace

engine::TiledMap testMap() {
  // World y points up; the room spans x 0..40, y -24..0 (Tiled's top-left corner at the origin).
  engine::TiledMap map;
  map.width = 40;
  map.height = 24;
  int id = 1;
  auto& objs = map.objects;
  objs.push_back(rect(id++, "Wall", {20, -0.5f}, {40, 1}));   // top
  objs.push_back(rect(id++, "Wall", {20, -23.5f}, {40, 1}));  // bottom
  // The side walls are 22 high so that they fit between the others: centre -12 gives y -23..-1,
  // while the top wall fills -1..0 and the bottom one -24..-23.
  objs.push_back(rect(id++, "Wall", {0.5f, -12}, {1, 22}));   // left
  objs.push_back(rect(id++, "Wall", {39.5f, -12}, {1, 22}));  // right
  objs.push_back(rect(id++, "Wall", {20, -12}, {4, 1}));      // a pillar in the middle
  objs.push_back(point(id++, "WaitingPoint", {18, -6}));
  for (float y : {-16.f, -18.f, -20.f}) objs.push_back(point(id++, "SpawnRobber", {5, y}));
  for (float y : {-16.f, -18.f, -20.f}) objs.push_back(point(id++, "SpawnPolice", {35, y}));
  objs.push_back(rect(id++, "Jail", {33, -5}, {6, 6}));
  objs.push_back(point(id++, "JailPoint", {33, -5}));
  objs.push_back(point(id++, "MoneyBagSpawn", {20, -18}));
  map.properties["builtIn"] = true;
  return map;
}

client::MapSource testMapSource() {
  // The map is rebuilt for every request, so a client that changes its copy cannot affect another
  // client or a later load.
  return [](const std::string&, engine::TiledMap& out) {
    out = testMap();
    return engine::Status::success();
  };
}

}  // namespace kop::test
