#include "client/game_content.h"

#include "client/context.h"
#include "client/particles.h"

namespace kop::client {

void registerGameContent(ClientContext& ctx) {
  registerParticleTemplates(ctx);
}

void setUpMapScene(ClientContext& ctx) {
  (void)ctx;
}

void setUpMenuScene(ClientContext& ctx) {
  (void)ctx;
}

}  // namespace kop::client
