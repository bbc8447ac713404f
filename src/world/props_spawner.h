#pragma once
// PropsRandomSpawner: the master client's prop waves. Switched on at the match start (master only), it puts
// out `spawnAmount` props chosen at random from the scene's templates at once and every `newSpawnDuration`
// seconds until the match ends; each prop lives `newSpawnDuration` - 1.5 s (the shared pickup life,
// avatar/pickup_life.h, from the template's default duration), so a wave is gone before the next one comes.
//
// The props ("prop_barrel01"...) are short-lived map objects with their map look and a touch area (they block
// nobody); their names are added to the prop name table when the templates are registered.
#include <string>
#include <vector>

#include "core/vec.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::world {

struct PropsSpawnerDef {
  std::vector<Vec3> propsRandomSpawnPoint;     // from the map's "PropSpawn" points
  std::vector<std::string> propsToSpawnLists;  // resource names (the map property "propsToSpawn")
  int spawnAmount = 5;
  float newSpawnDuration = 20;
  float scatter = 2;
};

inline constexpr float kPropLifeShortening = 1.5f;

// The prop templates every map may name, and the list a map without "propsToSpawn" uses.
std::vector<std::string> propTemplateNames();

class PropsRandomSpawner : public engine::Component {
 public:
  PropsRandomSpawner(client::ClientContext& ctx, PropsSpawnerDef def) : ctx_(ctx), def_(std::move(def)) {}
  std::string_view typeName() const override { return "PropsRandomSpawner"; }
  void describe(nlohmann::json& out) const override;
  void update() override;

  void switchOn();
  void Spawning();

 private:
  client::ClientContext& ctx_;
  PropsSpawnerDef def_;
  std::vector<int> randomSpawnIndex_;
  float newSpawnTimer_ = 0;
  bool on_ = false;
  int propsPut_ = 0;
};

void registerPropTemplates(client::ClientContext& ctx);

}  // namespace kop::world
