/*
 * Puts out the item boxes of a match from the master client's frame updates. The tagged points are
 * gathered once in awake; after that update decides when a wave is due, and Spawning puts it out
 * and restarts the countdown that update runs down. The running flag tells a client's first wave,
 * which comes at once, from the later ones, which wait for the timer.
 */
#include "match/items/item_random_spawner.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "avatar/match_port.h"
#include "avatar/pickup_life.h"
#include "client/context.h"
#include "client/controllers.h"
#include "engine/world.h"
#include "match/items/item_box.h"

namespace kop::match {

std::vector<Vec3> itemSpawnPoints(client::ClientContext& ctx) {
  std::vector<Vec3> points;
  for (auto* o : ctx.world().findAllByTag("ItemSpawn", true)) points.push_back(o->position());
  return points;
}

ItemRandomSpawner::~ItemRandomSpawner() { ctx_.controllers().unregisterInstance(this); }

void ItemRandomSpawner::describe(nlohmann::json& out) const {
  out["running"] = running_;
  out["waves"] = waves_;
  out["boxes"] = boxes_;
  out["spawnPoints"] = itemSpawnpoints.size();
  out["randomSpawnIndex"] = randomSpawnIndex;
  out["newSpawnTimer"] = newSpawnTimer;
}

void ItemRandomSpawner::awake() {
  ctx_.controllers().registerDescribed(this, "ItemRandomSpawner");
  itemSpawnpoints = itemSpawnPoints(ctx_);
}

void ItemRandomSpawner::update() {
  auto& net = ctx_.net();
  auto* gm = avatar::matchPort(ctx_);
  const bool master = net.inRoom() && net.isMasterClient();
  if (!gm || !master || !gm->gameStarted() || gm->gameEnded()) {
    // Losing the master role or the match port, or the match ending, clears the flag, so a client
    // that takes over later opens with a fresh wave instead of an old countdown.
    running_ = running_ && master && gm && !gm->gameEnded();
    return;
  }
  if (!running_) {
    running_ = true;
    Spawning();
    return;
  }
  if (newSpawnTimer > 0) {
    newSpawnTimer -= ctx_.world().clock().deltaTime();
    return;
  }
  newSpawnTimer = 0;
  Spawning();
}

void ItemRandomSpawner::Spawning() {
  newSpawnTimer = newSpawnDuration;
  randomSpawnIndex.clear();
  ++waves_;
  if (itemSpawnpoints.empty()) return;
  const std::string resource = ctx_.resources().propName(kItemBoxResource);
  if (resource.empty()) return;
  auto& rnd = ctx_.world().random();
  const int count = static_cast<int>(itemSpawnpoints.size());
  auto taken = [&](int i) {
    return std::find(randomSpawnIndex.begin(), randomSpawnIndex.end(), i) != randomSpawnIndex.end();
  };
  for (int n = 0; n < spawnAmount; ++n) {
    int index = rnd.range(0, count);
    // A taken point gets one second draw. With 8 points and 3 of them taken, a box is dropped with
    // a chance of 3/8 times 3/8, or 9/64.
    if (taken(index)) index = rnd.range(0, count);
    if (taken(index)) continue;  // two unlucky draws: this wave holds one box fewer
    randomSpawnIndex.push_back(index);
    const Vec3 at = itemSpawnpoints[index] +
                    Vec3{rnd.range(-kItemBoxScatter, kItemBoxScatter), rnd.range(-kItemBoxScatter, kItemBoxScatter), 0};
    auto box = ctx_.instantiate(resource, at);
    if (auto* obj = box.get()) {
      ++boxes_;
      // With the default 20 s wave a box lives 18.5 s, so the old boxes run out before the next
      // wave arrives.
      if (auto* life = obj->getComponent<avatar::PickupLife>())
        life->duration = newSpawnDuration - kItemBoxLifeShortfall;
    }
  }
}

}  // namespace kop::match
