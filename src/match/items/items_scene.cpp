#include "match/items/items_scene.h"

#include "avatar/flashbang_effect.h"
#include "avatar/mud_floor.h"
#include "avatar/throwables.h"
#include "client/context.h"
#include "engine/world.h"
#include "match/items/item_box.h"
#include "match/items/item_random_spawner.h"

namespace kop::match {

void registerItemContent(client::ClientContext& ctx) {
  avatar::registerThrowableTemplates(ctx);
  const ItemRandomSpawner defaults(ctx);
  registerItemBoxTemplate(ctx, defaults.newSpawnDuration - kItemBoxLifeShortfall);
}

void setUpItemsMapScene(client::ClientContext& ctx) {
  avatar::addFlashbangEffect(ctx);
  avatar::setUpMudFloors(ctx);
  ctx.world().create("ItemRandomSpawner").addComponent<ItemRandomSpawner>(ctx);
}

}  // namespace kop::match
