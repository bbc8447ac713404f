// The game's map vocabulary against the shipped maps: a type a map uses but the table lacks would turn a
// jail or a wall into a bodiless object, which no match test would point at directly.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <filesystem>

#include "client/compose/map_vocabulary.h"
#include "engine/collider.h"
#include "engine/tiled_map.h"
#include "engine/world.h"

namespace kop::client {
namespace {

TEST(GameMapVocabulary, EveryShippedMapBuildsWithoutUnknownTypesAndItsJailsAreZones) {
  int maps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KOP_CONTENT_DIR) / "maps")) {
    if (entry.path().extension() != ".json") continue;
    ++maps;
    SCOPED_TRACE(entry.path().filename().string());
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
    engine::WorldDef def;
    def.logger = std::make_shared<spdlog::logger>("map", sink);
    engine::World world(def);
    engine::TiledMap map;
    ASSERT_TRUE(engine::loadTiledMap(entry.path(), map));
    engine::buildMap(world, map, gameMapVocabulary());
    for (const auto& line : sink->last_formatted()) EXPECT_EQ(line.find("is not known"), std::string::npos) << line;
    const auto jails = world.findAllByTag("Jail");
    ASSERT_FALSE(jails.empty());
    for (auto* jail : jails) {
      ASSERT_NE(jail->getComponent<engine::BoxCollider>(), nullptr);
      EXPECT_TRUE(jail->getComponent<engine::BoxCollider>()->isTrigger());
      EXPECT_EQ(jail->layerName(), "Zone");
    }
  }
  EXPECT_GT(maps, 0);
}

}  // namespace
}  // namespace kop::client
