/*
 * Gathers the subsystems' setup calls into the hooks a client context is composed from. One
 * function registers templates and named content without looking at the options; the other two
 * build the map scene and the menu scene and leave out parts the options switch off. The embedded
 * cloud helpers stand apart from the hooks: one makes the shared backend, the other hands it to a
 * client.
 */
#include "client/compose/game_content.h"

#include "account/account_scene.h"
#include "account/account_services.h"
#include "account/cloud/embedded_cloud.h"
#include "avatar/avatar_templates.h"
#include "bots/bot_crew.h"
#include "client/compose/map_vocabulary.h"
#include "client/context.h"
#include "client/particles.h"
#include "comms/wheel/wheel_emote_chat.h"
#include "economy/loadouts/loadout_editor.h"
#include "economy/money/money_scene.h"
#include "economy/rewards/notification_manager.h"
#include "economy/selection/change_character_manager.h"
#include "economy/shop/shop.h"
#include "match/game_manager.h"
#include "match/items/items_scene.h"
#include "match/player_card_manager.h"
#include "net/menu_manager.h"
#include "settings/settings_scene.h"
#include "world/world_scene.h"

namespace kop::client {
namespace {

void registerGameContent(ClientContext& ctx) {
  registerParticleTemplates(ctx);
  avatar::registerAvatarTemplates(ctx);
  world::registerWorldTemplates(ctx);
  comms::registerWheelContent(ctx);
  match::registerItemContent(ctx);
  account::registerAccountContent(ctx);
}

void setUpMapScene(ClientContext& ctx) {
  const ContentOptions& with = ctx.content().options;
  match::setUpMatchScene(ctx);
  world::setUpMapWorld(ctx);
  match::setUpItemsMapScene(ctx);
  account::setUpAccountMapScene(ctx);  // sign-in and feeds as `with` says
  settings::setUpMapSettings(ctx);
  economy::setUpSelectionMapScene(ctx);
  if (with.money) money::setUpMapMoney(ctx);
  comms::setUpWheelMapScene(ctx);
}

void setUpMenuScene(ClientContext& ctx) {
  const ContentOptions& with = ctx.content().options;
  net::setUpMainMenuScene(ctx);
  account::setUpAccountMenuScene(ctx);  // sign-in and feeds as `with` says
  if (with.signIn) match::addPlayerCardManager(ctx);
  settings::setUpMenuSettings(ctx);
  // One flag covers three menu scenes, so a client composed without the shop gets no rewards or
  // loadouts setup from here either. Money has its own flag, read for both scenes.
  if (with.shop) {
    economy::setUpRewardsMenuScene(ctx);
    economy::setUpShopMenuScene(ctx);
    economy::setUpLoadoutsMenuScene(ctx);
  }
  if (with.money) money::setUpMenuMoney(ctx);
  if (with.botCrew) bots::addBotCrew(ctx);
}

}  // namespace

// The hooks capture nothing: the options travel inside the returned value and the scene functions
// read them back through ctx.content().
ContentHooks gameContent(ContentOptions options) {
  ContentHooks hooks;
  hooks.options = options;
  hooks.registerContent = registerGameContent;
  hooks.setUpMenuScene = setUpMenuScene;
  hooks.setUpMapScene = setUpMapScene;
  hooks.mapVocabulary = gameMapVocabulary();
  return hooks;
}

std::shared_ptr<account::EmbeddedCloudBackend> makeEmbeddedCloud() {
  return std::make_shared<account::EmbeddedCloudBackend>();
}

void useEmbeddedCloud(ClientContext& ctx, account::EmbeddedCloudBackend& cloud) {
  account::useEmbeddedCloud(ctx, cloud);
}

}  // namespace kop::client
