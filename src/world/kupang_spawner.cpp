/*
 * Puts out coin waves from the master client, driven by a countdown and a remaining coin budget.
 * switchOn sets both amounts from the room's player count and runs the first wave; update counts
 * down and calls Spawning while budget is left. Each wave draws map points, scatters a coin around
 * each and sets it gliding.
 */
#include "world/kupang_spawner.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "engine/world.h"
#include "world/kupang_coin.h"
#include "world/match_phase_view.h"
#include "world/wave_draw.h"

namespace kop::world {

KupangRandomSpawner::KupangRandomSpawner(client::ClientContext& ctx, KupangSpawnerDef def)
    : ctx_(ctx), def_(std::move(def)), totalKupangAmount_(def_.totalKupangAmount) {}

void KupangRandomSpawner::describe(nlohmann::json& out) const {
  out["switchedOn"] = on_;
  out["totalKupangAmount"] = totalKupangAmount_;
  out["spawnAmount"] = spawnAmount_;
  out["randomSpawnIndex"] = randomSpawnIndex_;
  out["newSpawnDuration"] = def_.newSpawnDuration;
  out["newSpawnTimer"] = newSpawnTimer_;
  out["spawnPoints"] = def_.itemSpawnpoints.size();
  out["coinsPut"] = coinsPut_;
}

void KupangRandomSpawner::switchOn() {
  auto& net = ctx_.net();
  if (on_ || !net.inRoom() || !net.isMasterClient()) return;
  const int players = static_cast<int>(net.players().size());
  // With 4 players the budget is 8 and a wave takes 4, so it goes 8, 4, 0. It must stay a multiple
  // of spawnAmount_, because update tests for exactly 0.
  totalKupangAmount_ = 2 * players;
  spawnAmount_ = players;
  on_ = true;
  Spawning();
}

void KupangRandomSpawner::update() {
  if (!on_) return;
  if (matchEnded(ctx_) || !ctx_.net().isMasterClient()) {
    on_ = false;
    return;
  }
  // on_ stays true after the last wave, so another switchOn is still refused.
  if (totalKupangAmount_ == 0) return;
  newSpawnTimer_ -= ctx_.world().clock().deltaTime();
  if (newSpawnTimer_ <= 0) Spawning();
}

void KupangRandomSpawner::Spawning() {
  // Charged before the checks below, so a skipped wave uses up its share too.
  if (totalKupangAmount_ != 0) totalKupangAmount_ -= spawnAmount_;
  newSpawnTimer_ = def_.newSpawnDuration;
  randomSpawnIndex_.clear();
  const std::string name = ctx_.resources().propName(std::string(kKupangCoinResource));
  const auto& points = def_.itemSpawnpoints;
  if (name.empty() || points.empty()) {
    ctx_.log().warn("kupang wave skipped: {}", name.empty() ? "no coin resource" : "the map has no kupang points");
    return;
  }
  auto& rnd = ctx_.world().random();
  randomSpawnIndex_ =
      drawWavePoints(static_cast<int>(points.size()), spawnAmount_, [&](int n) { return rnd.range(0, n); });
  for (int index : randomSpawnIndex_) {
    const float s = def_.scatter, g = def_.glide;
    const Vec3 at = points[static_cast<size_t>(index)] + Vec3{rnd.range(-s, s), rnd.range(-s, s), 0};
    auto coin = ctx_.instantiate(name, at);
    auto* obj = coin.get();
    if (!obj) continue;
    ++coinsPut_;
    if (auto* c = obj->getComponent<KupangCoin>()) c->glideTo(at + Vec3{rnd.range(-g, g), rnd.range(-g, g), 0});
  }
}

}  // namespace kop::world
