#include "match/items/item_box.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "avatar/avatar_side.h"
#include "avatar/item_slot.h"
#include "avatar/pickup_life.h"
#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/animator.h"
#include "engine/collider.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"
#include "match/match_calls.h"

namespace kop::match {

// A lockpick is of use to a robber only.
const std::vector<std::string> kRobberBoxItems = {"Radar",           "Boots",       "Lockpick",  "Banana",
                                                  "Undercover",      "Cauliflower", "Flashbang", "Caught Immune",
                                                  "Prop Undercover", "Invisible",   "Cat Stun",  "Sticky Trail"};
const std::vector<std::string> kPoliceBoxItems = {"Radar",       "Boots",       "Banana",   "Undercover",
                                                  "Cauliflower", "Flashbang",   "Cat Stun", "Prop Undercover",
                                                  "Invisible",   "Sticky Trail"};

void ItemBox::describe(nlohmann::json& out) const {
  out["doneAdd"] = doneAdd;
  out["gave"] = gave_;
}

void ItemBox::start() {
  invoke("BoxIdle", kItemBoxIdleDelay, [this] {
    if (auto* anim = gameObject().getComponent<engine::Animator>()) anim->setBool("Idle", true);
  });
}

void ItemBox::awake() {
  if (auto* view = gameObject().getComponent<client::NetView>())
    view->registerRpc(calls::kTakeItemBox, this, &ItemBox::TakeItemBox);
}

// The player whose avatar touched the box decides on its own client, where its slot is: a full slot takes no
// second item and leaves the box to others. A taken box hides there at once; its owner removes it everywhere.
void ItemBox::onTriggerEnter(engine::Collider& other) {
  if (doneAdd) return;
  auto& o = other.gameObject();
  const auto side = avatar::sideOf(o);
  auto* p = o.getComponent<avatar::PlayerControllerNet>();
  auto* slot = o.getComponent<avatar::ItemSlot>();
  if (!side || !p || !slot || !p->isMine() || slot->hasItem()) return;
  const auto& list = *side == avatar::E_Team::ROBBER ? robberItems : policeItems;
  if (list.empty()) return;  // a side with nothing to find leaves the box alone
  const auto& name = list[ctx_.world().random().range(0, static_cast<int>(list.size()))];
  if (!slot->EnableItem(name)) return;
  gave_ = name;
  doneAdd = true;
  for (auto* s : gameObject().getComponentsInChildren<engine::SpriteRenderer>(true)) s->setVisible(false);
  for (auto* c : gameObject().getComponentsInChildren<engine::Collider>(true)) c->setEnabled(false);
  auto* view = gameObject().getComponent<client::NetView>();
  if (!view) return;
  if (view->isMine())
    ctx_.destroyNetworked(gameObject().handle());
  else if (auto* pv = p->view())
    view->rpcTo(calls::kTakeItemBox, view->ownerActor(), pv->viewId());
}

void ItemBox::TakeItemBox(int takerViewId) {
  auto* view = gameObject().getComponent<client::NetView>();
  auto* tv = ctx_.view(takerViewId);
  if (!view || !view->isMine()) return;
  if (!tv || tv->isSceneView() || (view->rpcSender() != 0 && view->rpcSender() != tv->ownerActor())) {
    ctx_.log().warn("item box: TakeItemBox from actor {} for avatar {} it does not own, ignored", view->rpcSender(),
                    takerViewId);
    return;
  }
  doneAdd = true;
  ctx_.destroyNetworked(gameObject().handle());
}

void registerItemBoxTemplate(client::ClientContext& ctx, float life) {
  ctx.resources().add(kItemBoxResource, [life](client::ClientContext& c, engine::GameObject& obj) {
    obj.setTag(kItemBoxResource);
    engine::CircleColliderDef area;
    area.radius = 0.6f;
    area.isTrigger = true;
    obj.addComponent<engine::CircleCollider>(area);
    obj.addComponent<engine::SpriteRenderer>("world/itembox").sortingOrder = 2;
    // No animator: the pickup life pops it up and shrinks it by its scale.
    obj.addComponent<avatar::PickupLife>(c, life);
    obj.addComponent<ItemBox>(c);
  });
}

}  // namespace kop::match
