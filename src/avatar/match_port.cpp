/*
 * Looks the match up afresh on each call, storing no pointer.
 */
#include "avatar/match_port.h"

#include "client/context.h"

namespace kop::avatar {

MatchPort* matchPort(client::ClientContext& ctx) { return ctx.controllers().get<MatchPort>(); }

}  // namespace kop::avatar
