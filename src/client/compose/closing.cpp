/*
 * Leaves the room, runs frames until the client is out of it and no cloud write is in flight, or
 * until time is up, then saves the preferences either way.
 */
#include "client/compose/closing.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include "account/user_data_manager.h"
#include "client/context.h"
#include "engine/world.h"

namespace kop::client {

void closeCleanly(ClientContext& ctx, const std::function<void()>& frame, double limitSeconds) {
  if (ctx.net().inRoom()) ctx.net().leaveRoom();
  auto busy = [&] {
    auto* data = ctx.controllers().get<account::UserDataManager>();
    return ctx.net().inRoom() || (data && data->sync().inFlight() > 0);
  };
  // A steady clock: changing the system time neither stretches nor cuts the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
  while (busy() && std::chrono::steady_clock::now() < until) frame();
  if (busy()) ctx.log().warn("closing with work still on its way");
  if (auto status = ctx.world().prefs().save(); !status.ok) ctx.log().warn("preferences not saved: {}", status.message);
}

}  // namespace kop::client
