#pragma once
// A started match on Map01 for the item tests: ALICE (master) is the officer, BOB and CAROL are robbers, so a
// catch does not end the match. Helpers give items, count networked objects and read an avatar's keys.
#include <gtest/gtest.h>

#include <string>

#include "avatar/avatar_disguise.h"
#include "avatar/item_slot.h"
#include "avatar/player_collision_net.h"
#include "avatar/throwables.h"
#include "avatar_cluster.h"
#include "client/context.h"
#include "engine/world.h"

namespace kop::avatar::test {

// Map01's open street, clear of walls and zones.
inline constexpr Vec3 kStreet{12, -14.5f, 0};

struct ItemsMatch {
  AvatarCluster& cluster;
  client::ClientContext* a = nullptr;
  client::ClientContext* b = nullptr;
  client::ClientContext* c = nullptr;

  void enter() {
    a = &cluster.add("ALICE");
    b = &cluster.add("BOB");
    c = &cluster.add("CAROL");
    ASSERT_TRUE(cluster.create(*a));
    ASSERT_TRUE(cluster.join(*b));
    ASSERT_TRUE(cluster.join(*c));
    ASSERT_NE(cluster.take(*a, E_Team::POLICE), nullptr);
    ASSERT_NE(cluster.take(*b, E_Team::ROBBER), nullptr);
    ASSERT_NE(cluster.take(*c, E_Team::ROBBER), nullptr);
    ASSERT_TRUE(cluster.startMatch(*a));
    cluster.run(0.3);
  }

  template <class T>
  T* on(client::ClientContext& viewer, client::ClientContext& owner) {
    return AvatarCluster::part<T>(viewer, owner);
  }
  // The avatar keys of `owner`'s avatar as client `viewer` shows them.
  nlohmann::json keys(client::ClientContext& viewer, client::ClientContext& owner) {
    auto* p = on<PlayerControllerNet>(viewer, owner);
    return p ? fieldsOf(*p) : nlohmann::json::object();
  }
  bool give(client::ClientContext& owner, const std::string& item) {
    auto* slot = on<ItemSlot>(owner, owner);
    return slot && slot->EnableItem(item);
  }
  bool use(client::ClientContext& owner) {
    auto* slot = on<ItemSlot>(owner, owner);
    return slot && slot->UseItem();
  }
  // Live objects on `viewer` carrying component T.
  template <class T>
  static int count(client::ClientContext& viewer) {
    int n = 0;
    for (auto* v : viewer.networkedViews())
      if (auto* t = v->gameObject().getComponent<T>(); t && v->gameObject().activeSelf()) ++n;
    return n;
  }
  // Faces `owner`'s avatar along x (right when dx > 0) with one frame of input, then lets go.
  void face(client::ClientContext& owner, float dx) {
    owner.world().input().setAxis("Horizontal", dx > 0 ? 1.f : -1.f);
    cluster.frame();
    owner.world().input().setAxis("Horizontal", 0);
    cluster.run(0.1);
  }
};

}  // namespace kop::avatar::test
