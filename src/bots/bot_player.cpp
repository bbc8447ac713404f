/*
 * Runs a bot's part of each client frame around its pilot. While the client is in a room with no
 * scene load pending, a bot without an avatar takes a side before the match, and may then press
 * start as host; the pilot's frame runs in every case. Negative sideAt_ and lobbySince_ mean that
 * the timer is not set.
 */
#include "bots/bot_player.h"

#include <nlohmann/json.hpp>
#include "client/context.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "platform/network.h"

namespace kop::bots {

// A name that already has the tag comes back unchanged, so it is never tagged twice.
std::string botNickname(const std::string& name) { return isBotNickname(name) ? name : kBotTag + name; }
bool isBotNickname(const std::string& nickname) { return nickname.rfind(kBotTag, 0) == 0; }

BotPlayer::BotPlayer(client::ClientContext& ctx, BotPlayerDef def)
    : ctx_(ctx), def_(def), pilot_(ctx, def.level, def.seed) {}

void BotPlayer::frame() {
  auto* gm = ctx_.controllers().get<match::GameManager>();
  if (gm && ctx_.net().inRoom() && !ctx_.world().scenes().loadPending()) {
    // An avatar or a running match resets the timer and the try count, so the next lobby begins
    // again with a fresh delay and the given side.
    if (!gm->localPlayer().alive() && !gm->matchStarted())
      takeSide();
    else
      sideAt_ = -1, sideTries_ = 0;
    if (lobbySince_ < 0 && !gm->matchStarted()) lobbySince_ = ctx_.now();
    if (gm->matchStarted()) lobbySince_ = -1;
    if (def_.hostStartsAt > 0) startAsHost();
  } else {
    lobbySince_ = -1;
  }
  pilot_.frame();
}

void BotPlayer::takeSide() {
  const double now = ctx_.now();
  if (def_.afterPeople)
    for (const auto& p : ctx_.net().players()) {
      auto it = p.properties.find("DoneSelectRole");
      const bool chose = it != p.properties.end() && std::holds_alternative<std::string>(it->second) &&
                         std::get<std::string>(it->second) == "Yes";
      if (!isBotNickname(p.nickname) && !chose) return;
    }
  // The first call only draws the delay; the press comes in a later frame, once that time has
  // passed.
  if (sideAt_ < 0) {
    sideAt_ = now + pilot_.brain().random().range(0.4f, 1.2f);
    return;
  }
  if (now < sideAt_) return;
  auto* gm = ctx_.controllers().get<match::GameManager>();
  // The given side first; when it is full, any free one, as the random button does.
  if (def_.side && sideTries_ == 0)
    *def_.side == rules::E_Team::POLICE ? gm->SpawnPolice() : gm->SpawnRobber();
  else
    gm->RandomRoleAssigned();
  // Counts the press whether or not it brought an avatar. If none has appeared a second later, the
  // next try asks for a random side.
  ++sideTries_;
  sideAt_ = now + 1.0;
}

void BotPlayer::startAsHost() {
  auto* gm = ctx_.controllers().get<match::GameManager>();
  auto& net = ctx_.net();
  if (!net.isMasterClient() || gm->matchStarted() || ctx_.now() < startAt_) return;
  if (lobbySince_ < 0 || ctx_.now() - lobbySince_ < def_.lobbySeconds) return;
  int placed = 0;
  bool everyoneChose = true;
  for (const auto& p : net.players()) {
    auto it = p.properties.find("DoneSelectRole");
    const bool chose = it != p.properties.end() && std::holds_alternative<std::string>(it->second) &&
                       std::get<std::string>(it->second) == "Yes";
    placed += chose;
    everyoneChose = everyoneChose && chose;
  }
  nlohmann::json j;
  gm->describe(j);
  // With hostStartsAt at 4, three players who have all chosen are too few, and four out of five do
  // not start it either.
  if (!everyoneChose || placed < def_.hostStartsAt || j.value("hostStart", false)) return;
  gm->HostStartOrCancel();
  startAt_ = ctx_.now() + 3.0;
}

}  // namespace kop::bots
