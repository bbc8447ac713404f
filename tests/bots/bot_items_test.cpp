// The item rules: on hand-made views (when a held item is used, when a box is worth the walk), and in a match
// where a bot walks to a box, fills its slot by touching it and uses the item through its own button.
#include <gtest/gtest.h>

#include "avatar/item_slot.h"
#include "bot_cluster.h"
#include "bots/bot_items.h"
#include "match/items/item_box.h"

namespace kop::bots {
namespace {

using avatar::ItemKind;
using rules::E_Team;

SeenAvatar avatarAt(int id, E_Team team, Vec2 pos) {
  SeenAvatar a;
  a.viewId = id;
  a.team = team;
  a.pos = pos;
  return a;
}

BotView viewOf(E_Team team) {
  BotView v;
  v.now = 10;
  v.matchRunning = true;
  v.self = avatarAt(1, team, {0, 0});
  v.patrolPoints = {{2, 2}, {30, 2}};
  v.bagSpawns = {{10, -10}};
  return v;
}

BotBrain brainWithItems() {
  BotBrain b(tuningFor(BotLevel::Normal), 1);
  addItemRules(b);
  return b;
}

struct UseCase {
  E_Team side;
  ItemKind item;
  float otherAt;  // distance of the nearest avatar of the other side; < 0 when none is seen
  bool uses;
};

TEST(BotItemsTest, AHeldItemIsUsedOnlyWhenItHelps) {
  const UseCase cases[] = {
      {E_Team::POLICE, ItemKind::Radar, -1, true},         // nobody seen: look wider
      {E_Team::POLICE, ItemKind::Radar, 3, false},         // a robber is right there
      {E_Team::POLICE, ItemKind::Cauliflower, 4, true},    // in reach
      {E_Team::POLICE, ItemKind::Cauliflower, 12, false},  // too far to hit
      {E_Team::POLICE, ItemKind::Boots, 12, true},         // catch up
      {E_Team::POLICE, ItemKind::Boots, -1, false},
      {E_Team::ROBBER, ItemKind::Invisible, 3, true},    // an officer close by
      {E_Team::ROBBER, ItemKind::Invisible, 15, false},  // nobody near
      {E_Team::ROBBER, ItemKind::Banana, 3, true},
      {E_Team::ROBBER, ItemKind::Lockpick, 3, false},  // opens only the jail
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(avatar::itemName(c.item)) + " at " + std::to_string(c.otherAt));
    auto brain = brainWithItems();
    auto v = viewOf(c.side);
    v.heldItem = c.item;
    v.itemReady = true;
    const E_Team other = c.side == E_Team::POLICE ? E_Team::ROBBER : E_Team::POLICE;
    if (c.otherAt >= 0) v.others = {avatarAt(2, other, {c.otherAt, 0})};
    const auto i = brain.think(v);
    EXPECT_EQ(i.useItem, c.uses) << i.why;
    if (c.uses && c.side == E_Team::ROBBER) {
      EXPECT_LT(i.goal.x, 0.f);  // on the way away from the officer
    }
    if (c.uses && avatar::isAimed(c.item)) {
      EXPECT_EQ(i.goal, (Vec2{c.otherAt, 0}));
    }
  }
}

TEST(BotItemsTest, NoPressWhileTheButtonIsNotReady) {
  auto brain = brainWithItems();
  auto v = viewOf(E_Team::POLICE);
  v.heldItem = ItemKind::Radar;
  v.itemReady = false;
  EXPECT_FALSE(brain.think(v).useItem);
}

TEST(BotItemsTest, AnEmptySlotWalksToTheNearestBoxWhenNothingIsMoreUrgent) {
  auto brain = brainWithItems();
  auto v = viewOf(E_Team::POLICE);
  v.itemBoxes = {{6, 0}, {3, 1}};
  auto i = brain.think(v);
  EXPECT_EQ(i.why, "itemBox");
  EXPECT_EQ(i.goal, (Vec2{3, 1}));

  v.others = {avatarAt(2, E_Team::ROBBER, {5, 5})};  // a chase comes first
  EXPECT_EQ(brain.think(v).why, "chase");
  v.others.clear();
  v.heldItem = ItemKind::Flashbang;  // a full slot leaves the box
  EXPECT_NE(brain.think(v).why, "itemBox");

  auto robber = viewOf(E_Team::ROBBER);
  robber.itemBoxes = {{3, 0}};
  EXPECT_EQ(brain.think(robber).why, "itemBox");
  robber.itemBoxes = {{kBoxDetour + 4, 0}};  // the bag's errand matters more than a far box
  EXPECT_NE(brain.think(robber).why, "itemBox");
  robber.itemBoxes = {{3, 0}};
  robber.self.carrying = true;
  EXPECT_NE(brain.think(robber).why, "itemBox");
}

}  // namespace

namespace test {
namespace {

class BotItemMatchTest : public ::testing::TestWithParam<const char*> {};

// A police bot stands near a box whose only item is the case's; the robber hides out of sight at first.
TEST_P(BotItemMatchTest, APoliceBotTakesTheBoxAndUsesTheItemWhenItHelps) {
  const std::string item = GetParam();
  const ItemKind kind = *avatar::itemKindOf(item);
  BotCluster cluster;
  auto& rob = cluster.add("ROB");
  auto& cop = cluster.addBot("COP", BotLevel::Normal, E_Team::POLICE, 21);
  ASSERT_TRUE(cluster.create(rob, 3));
  ASSERT_TRUE(cluster.join(cop));
  BotCluster::gm(rob)->SpawnRobber();
  ASSERT_TRUE(cluster.everyonePlaced());
  ASSERT_TRUE(cluster.startMatch(rob));
  BotCluster::avatarOf(rob, rob)->setPosition({2, -30, 0});
  match::ItemBox* box = nullptr;
  ASSERT_TRUE(cluster.until([&] {
    for (auto* b : cop.world().findComponents<match::ItemBox>())
      if (!b->doneAdd) box = b;
    return box != nullptr;
  }));
  box->policeItems = {item};
  const Vec3 at = box->gameObject().position();
  auto& pilot = cluster.bot(cop)->pilot();
  const NavGrid* nav = pilot.senses().nav();
  ASSERT_NE(nav, nullptr);
  const Vec2 near = nav->nearestWalkable({at.x + 2.f, at.y});
  BotCluster::avatarOf(cop, cop)->setPosition({near.x, near.y, 0});
  auto* slot = BotCluster::part<avatar::ItemSlot>(cop, cop);
  ASSERT_TRUE(cluster.until([&] { return slot->held() == kind; }, 10)) << "the bot never took the box";

  const Vec3 robberAt =
      avatar::isAimed(kind) ? BotCluster::avatarOf(cop, cop)->position() + Vec3{3, 0, 0} : Vec3{2, -30, 0};
  if (kind != ItemKind::Radar) BotCluster::avatarOf(rob, rob)->setPosition(robberAt);
  EXPECT_TRUE(cluster.until([&] { return !slot->held(); }, 10)) << "the bot never used " << item;
}

INSTANTIATE_TEST_SUITE_P(Items, BotItemMatchTest, ::testing::Values("Radar", "Cauliflower", "Flashbang"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
}  // namespace test
}  // namespace kop::bots
