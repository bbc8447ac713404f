#pragma once
// Closing a client as the player's Quit asks: the room is left (the others see the player go at once, not
// after a time-out, and the voice channel with it), the preferences are written, and cloud writes still on
// their way get up to `limitSeconds` to land. `frame` runs one frame of the client (and whatever else the
// caller steps with it).
#include <functional>

namespace kop::client {

class ClientContext;

void closeCleanly(ClientContext& ctx, const std::function<void()>& frame, double limitSeconds = 3.0);

}  // namespace kop::client
