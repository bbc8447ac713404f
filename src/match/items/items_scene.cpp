#include "match/items/items_scene.h"

#include "avatar/balls.h"
#include "avatar/flashbang_effect.h"
#include "avatar/mud_floor.h"
#include "avatar/throwables.h"
#include "client/context.h"
#include "engine/world.h"
#include "match/items/item_box.h"
#include "match/items/item_random_spawner.h"

namespace kop::match {
namespace {

// Keeps the map's balls out: the master client puts one at each "Ball" point when there is none (at the
// start, and again after a master who owned them left).
class MapBalls : public engine::Component {
 public:
  explicit MapBalls(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "MapBalls"; }
  void start() override {
    invokeRepeating("PutOutBalls", 0.5, 1.0, [this] { avatar::putOutBalls(ctx_); });
  }

 private:
  client::ClientContext& ctx_;
};

}  // namespace

void registerItemContent(client::ClientContext& ctx) {
  avatar::registerThrowableTemplates(ctx);
  avatar::registerBallTemplate(ctx);
  const ItemRandomSpawner defaults(ctx);
  registerItemBoxTemplate(ctx, defaults.newSpawnDuration - kItemBoxLifeShortfall);
}

void setUpItemsMapScene(client::ClientContext& ctx) {
  avatar::addFlashbangEffect(ctx);
  avatar::setUpMudFloors(ctx);
  ctx.world().create("ItemRandomSpawner").addComponent<ItemRandomSpawner>(ctx);
  ctx.world().create("MapBalls").addComponent<MapBalls>(ctx);
}

}  // namespace kop::match
