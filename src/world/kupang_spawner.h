#pragma once
// KupangRandomSpawner: the master client's kupang waves. Switched on at the match start (master only), it
// puts out a wave at once and another every `newSpawnDuration` seconds until `totalKupangAmount` coins have
// been put out or the match has ended: a room of n players gets two waves of n coins, 20 s apart.
#include <vector>

#include "core/vec.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::world {

struct KupangSpawnerDef {
  std::vector<Vec3> itemSpawnpoints;  // from the map's "KupangSpawn" points
  int totalKupangAmount = 20;         // replaced at the start: 2 x the room's players
  float newSpawnDuration = 20;
  float scatter = 2;  // a coin lands up to this far from its point, on each axis
  float glide = 0.3f;
};

class KupangRandomSpawner : public engine::Component {
 public:
  KupangRandomSpawner(client::ClientContext& ctx, KupangSpawnerDef def);
  std::string_view typeName() const override { return "KupangRandomSpawner"; }
  void describe(nlohmann::json& out) const override;
  void update() override;

  // The match start on the master client.
  void switchOn();
  // One wave.
  void Spawning();
  bool switchedOn() const { return on_; }

 private:
  client::ClientContext& ctx_;
  KupangSpawnerDef def_;
  int totalKupangAmount_;
  int spawnAmount_ = 0;
  std::vector<int> randomSpawnIndex_;
  float newSpawnTimer_ = 0;
  bool on_ = false;
  int coinsPut_ = 0;
};

}  // namespace kop::world
