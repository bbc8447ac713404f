#pragma once
// ItemRandomSpawner: one per map scene. On the master client, once the match has started and until it ends,
// it puts out a wave of item boxes every `newSpawnDuration` seconds at the map's "ItemSpawn" points, each box
// living 1.5 s less than a wave lasts. A client that becomes master during a match carries on the waves.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/vec.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::match {

inline constexpr float kItemBoxScatter = 2;
inline constexpr float kItemBoxLifeShortfall = 1.5f;

class ItemRandomSpawner : public engine::Component {
 public:
  explicit ItemRandomSpawner(client::ClientContext& ctx) : ctx_(ctx) {}
  ~ItemRandomSpawner() override;
  std::string_view typeName() const override { return "ItemRandomSpawner"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void update() override;

  // One wave (master client, in a room).
  void Spawning();

  std::vector<Vec3> itemSpawnpoints;
  int spawnAmount = 4;
  std::vector<int> randomSpawnIndex;
  float newSpawnDuration = 20;
  float newSpawnTimer = 0;

 private:
  client::ClientContext& ctx_;
  bool running_ = false;
  int waves_ = 0;
  int boxes_ = 0;
};

// The map's "ItemSpawn" points.
std::vector<Vec3> itemSpawnPoints(client::ClientContext& ctx);

}  // namespace kop::match
