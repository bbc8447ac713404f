#pragma once
// Puts the map's living objects into a client: the networked templates (coins, props, the golden box) once
// per context, and per map scene the spawners, the hazards and moving objects on the map's objects, the
// pictures of the map's decorations and the blackboard.
namespace kop::client {
class ClientContext;
}

namespace kop::world {

void registerWorldTemplates(client::ClientContext& ctx);
// After the match controller: the spawners switch on at its match start.
void setUpMapWorld(client::ClientContext& ctx);

}  // namespace kop::world
