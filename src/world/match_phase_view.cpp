/*
 * Answers match-phase questions from the scene's GameManager, looked up on each call.
 */
#include "world/match_phase_view.h"

#include "client/context.h"
#include "match/game_manager.h"

namespace kop::world {

bool matchRunning(client::ClientContext& ctx) {
  auto* gm = ctx.controllers().get<match::GameManager>();
  return gm && gm->matchStarted() && !gm->matchEnded();
}

bool matchEnded(client::ClientContext& ctx) {
  auto* gm = ctx.controllers().get<match::GameManager>();
  // Without a manager this is true, so the wave spawners switch themselves off.
  return !gm || gm->matchEnded();
}

}  // namespace kop::world
