/*
 * Forwards each content hook to the subsystems that do the work, with particle templates
 * registered before avatar templates and one call per scene kind.
 */
#include "client/game_content.h"

#include "client/context.h"
#include "client/particles.h"
#include "avatar/avatar_templates.h"
#include "match/game_manager.h"
#include "net/menu_manager.h"

namespace kop::client {

void registerGameContent(ClientContext& ctx) {
  registerParticleTemplates(ctx);
  avatar::registerAvatarTemplates(ctx);
}

void setUpMapScene(ClientContext& ctx) {
  match::setUpMatchScene(ctx);
}

void setUpMenuScene(ClientContext& ctx) {
  net::setUpMainMenuScene(ctx);
}

}  // namespace kop::client
