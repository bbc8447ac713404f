/*
 * Registers the smoke puff's template and gives it a timer with which its owner's client destroys
 * the networked object.
 */
#include "client/particles.h"

#include <nlohmann/json.hpp>

#include "client/context.h"
#include "client/net_view.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"

namespace kop::client {

void TimedNetworkedLife::describe(nlohmann::json& out) const { out["lifetime"] = lifetime_; }

void TimedNetworkedLife::start() {
  auto* view = gameObject().getComponent<NetView>();
  if (!view || !view->isMine()) return;
  ClientContext* ctx = &ctx_;
  engine::ObjectHandle self = handle();
  // The callback carries the context pointer and a handle, not `this`, so it needs nothing from
  // this component when it runs.
  invoke("Expire", lifetime_, [ctx, self] { ctx->destroyNetworked(self); });
}

void registerParticleTemplates(ClientContext& ctx) {
  ctx.resources().add("PuffSmoke", [](ClientContext& c, engine::GameObject& obj) {
    obj.addComponent<engine::SpriteRenderer>("props/PuffSmoke").sortingOrder = 10;
    obj.addComponent<TimedNetworkedLife>(c, 1.0f);
  });
}

}  // namespace kop::client
