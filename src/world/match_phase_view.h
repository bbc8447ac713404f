#pragma once
// What the map's living objects need to know of the match: whether it runs, and whether it has ended. Read
// from the scene's match controller; a scene without one (tests of a bare map) has no match running.
namespace kop::client {
class ClientContext;
}

namespace kop::world {

bool matchRunning(client::ClientContext& ctx);
bool matchEnded(client::ClientContext& ctx);

}  // namespace kop::world
