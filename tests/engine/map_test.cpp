/*
 * Follows a Tiled JSON map from its file to the objects of a scene. loadTiledMap() and
 * parseTiledMap() fill a plain TiledMap in world units and report bad input through a Status.
 * buildMap() then makes one object per map object under a common root, and a MapVocabulary decides
 * by type whether it gets a solid box, a trigger box or no body. Types missing from the vocabulary
 * are still created, but a message is logged. Map scenes join these steps inside a scene load, so
 * their errors surface only once the frame has ended.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/collider.h"
#include "engine/tiled_map.h"
#include "engine/world.h"

namespace kop::engine {
namespace {

const std::filesystem::path kFixtures = KOP_ENGINE_FIXTURES;

// The fixture map's own types; "Mystery" is left out on purpose.
MapVocabulary fixtureVocabulary() {
  MapVocabulary v;
  v.solidTypes = {"Wall"};
  v.triggerTypes = {"LockpickZone"};
  v.plainTypes = {"WaitingPoint", "SpawnRobber", "VehicleRoute", "Decoration"};
  // Objects of a trigger type are moved to this layer. A vocabulary that sets none leaves them on
  // the layer of the map's root.
  v.triggerLayer = "Zone";
  return v;
}

TEST(TiledMap, ParsesTileLayersObjectsAndPropertiesInWorldUnits) {
  TiledMap map;
  ASSERT_TRUE(loadTiledMap(kFixtures / "tiny_map.json", map));
  EXPECT_EQ(map.width, 4);
  EXPECT_EQ(map.properties["music"], "BGM_Map");
  ASSERT_EQ(map.tileLayers.size(), 1u);
  const TileLayer& ground = map.tileLayers[0];
  EXPECT_EQ(ground.gids.size(), 12u);
  // Cell 8 is the first of the third row, as rows are 4 wide and stored one after another. Tiled
  // packs the flip flags into the high bits of the gid, so an uncleared gid would match no tile.
  EXPECT_EQ(ground.gids[8], 1u) << "flip bits are cleared from the gid";
  EXPECT_EQ(ground.flips[8], 1) << "and kept apart";
  ASSERT_EQ(map.tilesets.size(), 1u);
  EXPECT_EQ(map.tilesets[0].name, "tiles");
  ASSERT_EQ(map.objects.size(), 9u);

  const MapObject& wall = map.objects[0];
  // The rectangle starts at the map's top-left corner, which is the world's origin, so its centre
  // is half its size of (4, 1) away, with y negated: (2, -0.5).
  EXPECT_EQ(wall.position, (Vec2{2, -0.5f})) << "centre of the rectangle, y pointing up";
  EXPECT_EQ(wall.size, (Vec2{4, 1}));
  EXPECT_EQ(map.objects[1].position, (Vec2{2, -1.5f}));
  EXPECT_TRUE(map.objects[1].isPoint);
  const MapObject& route = map.objects[5];
  ASSERT_EQ(route.points.size(), 3u);
  EXPECT_EQ(route.points[2], (Vec2{2, -2}));
  EXPECT_EQ(map.objects[8].type, "Decoration") << "Tiled 1.9+ \"class\"";
  EXPECT_EQ(map.objects[8].position, (Vec2{2.5f, -1})) << "tile objects hang from their bottom-left corner";
}

TEST(TiledMap, RejectsBrokenMapsWithAReason) {
  struct Case {
    const char* json;
    const char* why;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"orientation": "isometric"})", "orthogonal"},
           {R"({"layers": [{"type": "tilelayer", "name": "G", "width": 2, "height": 2, "data": [1, 2, 3]}]})",
            "expected 4"},
           {R"({"layers": [{"type": "tilelayer", "name": "G", "width": 1, "height": 1, "data": "AAAA",
                "encoding": "base64", "compression": "zlib"}]})",
            "compression"},
           {R"({"layers": 5})", "not an array"},
       }) {
    TiledMap map;
    // The text of each case is valid JSON, so a failure comes from the map reader and not from the
    // JSON parser, which would throw here.
    Status s = parseTiledMap(nlohmann::json::parse(c.json), map);
    EXPECT_FALSE(s) << c.json;
    EXPECT_THAT(s.message, ::testing::HasSubstr(c.why));
  }
  TiledMap map;
  EXPECT_FALSE(loadTiledMap(kFixtures / "missing.json", map));

  // Uncompressed base64 data is read.
  ASSERT_TRUE(parseTiledMap(nlohmann::json::parse(R"({"layers": [{"type": "tilelayer", "name": "G", "width": 2,
      "height": 1, "data": "BQAAAAcAAAA=", "encoding": "base64"}]})"),
                            map));
  // Tiled's base64 form holds one little-endian 32-bit gid per cell, so a layer of 2 x 1 gives two
  // numbers.
  EXPECT_EQ(map.tileLayers[0].gids, (std::vector<std::uint32_t>{5, 7}));

  // A rectangle turned 90 degrees clockwise about its top-left corner.
  ASSERT_TRUE(parseTiledMap(nlohmann::json::parse(R"({"layers": [{"type": "objectgroup", "name": "O", "objects": [
      {"id": 1, "type": "Wall", "x": 0, "y": 0, "width": 64, "height": 32, "rotation": 90}]}]})"),
                            map));
  // At 32 pixels to a unit the rectangle is 2 x 1, with its centre at (1, -0.5) from the corner. A
  // quarter turn clockwise takes (x, y) to (y, -x), which gives (-0.5, -1).
  EXPECT_NEAR(map.objects[0].position.x, -0.5f, 1e-5);
  EXPECT_NEAR(map.objects[0].position.y, -1.f, 1e-5);
  // Tiled counts clockwise turns as positive and the engine counts them as negative, hence the
  // change of sign.
  EXPECT_FLOAT_EQ(map.objects[0].rotation, -90);
}

TEST(TiledMap, BuildsSceneObjectsCollidersAndReportsUnknownTypesOnce) {
  // Keeps log messages in memory so that the test can count reports. The logger is handed to this
  // world alone, so other tests' messages do not mix in.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
  auto logger = std::make_shared<spdlog::logger>("map", sink);
  WorldDef def;
  def.logger = logger;
  World world(def);
  TiledMap map;
  ASSERT_TRUE(loadTiledMap(kFixtures / "tiny_map.json", map));
  GameObject& root = buildMap(world, map, fixtureVocabulary());
  ASSERT_NE(root.getComponent<MapData>(), nullptr);
  EXPECT_EQ(root.childCount(), 9u);

  GameObject* wall = world.find("NorthWall");
  ASSERT_NE(wall, nullptr);
  // The map type becomes the tag, which is what lets findAllByTag() collect the spawn points
  // below.
  EXPECT_EQ(wall->tag(), "Wall");
  auto* box = wall->getComponent<BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isTrigger());
  EXPECT_EQ(box->size(), (Vec2{4, 1}));

  EXPECT_NE(world.find("WaitingPoint"), nullptr) << "unnamed objects take their type as name";
  const auto spawns = world.findAllByTag("SpawnRobber");
  ASSERT_EQ(spawns.size(), 2u);
  EXPECT_EQ(spawns[0]->name(), "R1") << "spawn points keep the map's order";
  EXPECT_EQ(spawns[1]->position(), (Vec3{3.5f, -2.5f, 0}));

  GameObject* zone = world.find("JailTop");
  ASSERT_NE(zone, nullptr);
  EXPECT_TRUE(zone->getComponent<BoxCollider>()->isTrigger());
  EXPECT_EQ(zone->layerName(), "Zone");
  // Custom properties and route points stay readable after the build through MapObjectInfo,
  // without going back to the TiledMap.
  EXPECT_EQ(zone->getComponent<MapObjectInfo>()->stringProperty("side"), "TOP");
  EXPECT_EQ(world.find("Bus")->getComponent<MapObjectInfo>()->points().size(), 3u);
  EXPECT_EQ(world.find("Lamp")->getComponent<MapObjectInfo>()->stringProperty("sprite"), "props/lamp");

  ASSERT_NE(world.find("Thing2"), nullptr) << "unknown types are still created";
  int reports = 0;
  for (auto& line : sink->last_formatted())
    if (line.find("'Mystery'") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1);
}

TEST(TiledMap, TheGamesVocabularyAloneDecidesWhatEachTypeBecomes) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
  WorldDef def;
  def.logger = std::make_shared<spdlog::logger>("map", sink);
  World world(def);
  TiledMap map;
  ASSERT_TRUE(loadTiledMap(kFixtures / "tiny_map.json", map));
  MapVocabulary swapped;
  swapped.triggerTypes = {"Wall"};  // another game's walls are zones, and it has no trigger layer
  buildMap(world, map, swapped);

  // The same map gives the opposite result here: the wall that was solid in the test above is now
  // a trigger, so no type name is built into the engine.
  auto* wall = world.find("NorthWall")->getComponent<BoxCollider>();
  ASSERT_NE(wall, nullptr);
  EXPECT_TRUE(wall->isTrigger());
  EXPECT_EQ(world.find("NorthWall")->layerName(), world.find("Map")->layerName());
  EXPECT_EQ(world.find("JailTop")->getComponent<BoxCollider>(), nullptr) << "not in this vocabulary: no body";
  std::vector<std::string> reported;
  for (auto& line : sink->last_formatted())
    for (const char* type : {"'LockpickZone'", "'WaitingPoint'", "'Mystery'", "'Wall'"})
      if (line.find(type) != std::string::npos) reported.push_back(type);
  // A type is added once per matching line, so this also fails if one is reported twice. 'Wall' is
  // searched for too, and its absence shows that a known type causes no report.
  EXPECT_THAT(reported, ::testing::UnorderedElementsAre("'LockpickZone'", "'WaitingPoint'", "'Mystery'"));
}

TEST(TiledMap, MapScenesLoadTheirFileFromTheContentFolder) {
  const auto content = std::filesystem::path(KOP_BINARY_DIR) / "engine_content";
  std::filesystem::create_directories(content / "maps");
  // The scene name picks the file: Map01 is read from maps/Map01.json below contentDir.
  // Overwriting matters because the folder stays between runs, and copy_file would otherwise fail
  // on the second one.
  std::filesystem::copy_file(kFixtures / "tiny_map.json", content / "maps/Map01.json",
                             std::filesystem::copy_options::overwrite_existing);
  WorldDef def;
  def.contentDir = content;
  World world(def);
  bool controllers = false;
  // The flag records what the builder could see when it ran, not merely that it was called.
  world.scenes().addMap("Map01", fixtureVocabulary(), [&](World& w) { controllers = w.find("NorthWall") != nullptr; });
  bool controllersWithoutMap = false;
  world.scenes().addMap("Map02", fixtureVocabulary(), [&](World&) { controllersWithoutMap = true; });  // no file
  EXPECT_TRUE((world.scenes().load("Map01")).ok);
  world.frame(0.02f);
  EXPECT_TRUE(controllers) << "the map's objects exist when the scene's own builder runs";
  EXPECT_EQ(world.scenes().loadError(), "");
  // The name is registered, so the call succeeds even though the file is absent. The failure
  // appears during the frame, in loadError(), after the old scene has gone and Map02 has become
  // active.
  EXPECT_TRUE((world.scenes().load("Map02")).ok);
  world.frame(0.02f);
  EXPECT_EQ(world.find("NorthWall"), nullptr);
  EXPECT_EQ(world.scenes().active(), "Map02");
  EXPECT_FALSE(controllersWithoutMap) << "a scene without its map gets no controllers";
  EXPECT_NE(world.scenes().loadError().find("cannot open map"), std::string::npos) << world.scenes().loadError();
  EXPECT_TRUE((world.scenes().load("Map01")).ok);
  world.frame(0.02f);
  EXPECT_EQ(world.scenes().loadError(), "") << "the next load starts clean";
}

}  // namespace
}  // namespace kop::engine
