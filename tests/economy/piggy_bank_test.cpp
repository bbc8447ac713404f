// The piggy bank's slots from kupang and the claim counter, the claims and the chest cycle, the dealt
// cards on a seeded random source, and the refunds of duplicate cards.
#include <gtest/gtest.h>

#include "economy/piggy_bank/piggy_bank_rules.h"
#include "test_catalogs.h"

namespace kop::economy {
namespace {

// These tests drive the piggy bank rules with two plain numbers, the kupang balance and the claim
// counter. Slot counts and views are computed from that pair, and a claim hands back changes that
// the caller adds to it. Cards are dealt from reward pools with a seeded source, then judged
// against the released lists for release or refund. In the table, 150 kupang after one claim opens
// 2 slots, and 900 with no claims stops at 5.
TEST(PiggyBank, OpenSlotsFollowKupangAndClaims) {
  struct Case {
    std::int32_t k, n;
    int open;
  } cases[] = {
      {350, 0, 3}, {350, 1, 2},  {250, 0, 2}, {150, 1, 2},  {100, 4, 5}, {0, 5, 5},   {99, 2, 2},
      {-99, 3, 3}, {-250, 0, 0}, {900, 0, 5}, {-100, 1, 2}, {40, 0, 0},  {500, 4, 5}, {0, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(openSlots(c.k, c.n), c.open) << "K=" << c.k << " N=" << c.n;
}

TEST(PiggyBank, SlotViewShowsClaimedFullAndFillingSlots) {
  // 250 kupang fills two slots of 100 and leaves 50 in the third. Both full slots are open, but
  // the button sits on the first one because claims run in order.
  auto v = piggyView(250, 0, true);
  ASSERT_EQ(v.slots.size(), 5u);
  EXPECT_TRUE(v.slots[0]->claimButton);
  EXPECT_FALSE(v.slots[1]->claimButton);
  EXPECT_EQ(v.slots[1]->label, "100/100");
  EXPECT_EQ(v.slots[1]->picture, 5);
  EXPECT_EQ(v.slots[2]->label, "50/100");
  EXPECT_EQ(v.slots[2]->picture, 3);
  EXPECT_FALSE(v.slots[3].has_value()) << "untouched slots keep their look";
  EXPECT_FALSE(v.chestButton);

  auto after = piggyView(150, 1, false);
  EXPECT_TRUE(after.slots[0]->claimed);
  EXPECT_FALSE(after.slots[0]->claimButton);
  EXPECT_TRUE(after.slots[1]->claimButton);
  EXPECT_FALSE(after.slots[2].has_value()) << "without disturb the filling slot is not redrawn";

  auto last = piggyView(100, 4, true);
  EXPECT_TRUE(last.slots[4]->claimButton);

  // The loop dereferences each optional, so after five claims the view must fill all five slots,
  // even with a balance of 0.
  auto chest = piggyView(0, 5, true);
  for (const auto& s : chest.slots) EXPECT_TRUE(s->claimed && !s->claimButton);
  EXPECT_TRUE(chest.chestButton);

  EXPECT_EQ(piggyView(300, 0, true).slots[3]->picture, 0) << "a filling slot with balance 0 is empty";
}

TEST(PiggyBank, FillPictureBands) {
  // Bands are 20 wide: 40 gives 40 / 20 + 1 = 3. A balance of 100 stays at picture 5 instead of
  // reaching 6, while zero, debts and anything above the capacity give 0.
  const std::pair<std::int32_t, int> cases[] = {{0, 0},  {1, 1},  {19, 1}, {20, 2}, {39, 2},  {40, 3},  {59, 3},
                                                {60, 4}, {79, 4}, {80, 5}, {99, 5}, {100, 5}, {-45, 0}, {101, 0}};
  for (auto [balance, picture] : cases) EXPECT_EQ(fillPicture(balance, 100), picture) << balance;
}

TEST(PiggyBank, ClaimsRunInOrderThenTheChestStartsOver) {
  std::int32_t k = 620, n = 0;
  for (int slot = 0; slot < 5; ++slot) {
    EXPECT_EQ(claimChest(n, false).status, PiggyClaim::Status::NothingToClaim) << "the chest waits for five";
    auto c = claimMoneySlot(k, n, false);
    ASSERT_EQ(c.status, PiggyClaim::Status::Claimed) << "slot " << slot;
    // The balance and the counter move only here, by the returned changes: five claims of 100 take
    // 620 down to 120.
    k += c.kupangChange;
    n += c.claimedChange;
  }
  EXPECT_EQ(k, 120);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(claimMoneySlot(k, n, false).status, PiggyClaim::Status::NothingToClaim) << "all five are claimed";
  auto chest = claimChest(n, false);
  ASSERT_EQ(chest.status, PiggyClaim::Status::Claimed);
  n += chest.claimedChange;
  EXPECT_EQ(n, 0);
  EXPECT_EQ(chest.kupangChange, 0);
  // The chest reset the counter without touching the balance, so the 120 left over pays for a
  // first slot again.
  EXPECT_EQ(claimMoneySlot(k, n, false).status, PiggyClaim::Status::Claimed) << "the slots start over";
}

TEST(PiggyBank, RefusedClaims) {
  EXPECT_EQ(claimMoneySlot(99, 0, false).status, PiggyClaim::Status::NothingToClaim);
  EXPECT_EQ(claimMoneySlot(-500, 1, false).status, PiggyClaim::Status::NothingToClaim) << "a debt opens no slot to pay";
  // 500 kupang, and five claims on the next line, would satisfy the rules for an account, so the
  // guest flag alone causes the refusal.
  EXPECT_EQ(claimMoneySlot(500, 0, true).status, PiggyClaim::Status::Guest);
  EXPECT_EQ(claimChest(5, true).status, PiggyClaim::Status::Guest);
}

TEST(PiggyBank, SeededDealsAreRepeatableAndEmptyPoolsDealNothing) {
  rewardDetails pools;
  pools.policeReward = {"POL02"};
  pools.emoteReward = {"Laugh", "Wave"};
  SeededRandom a(7), b(7);
  auto first = dealCards(pools, a);
  auto second = dealCards(pools, b);
  // The lengths must match before the loop uses an index of the first deal on the second.
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].code, second[i].code);

  // Over many seeds: never more than four cards, fewer when a draw hits one of the four empty pools.
  std::size_t fewer = 0;
  for (std::uint32_t seed = 0; seed < 200; ++seed) {
    SeededRandom r(seed);
    auto cards = dealCards(pools, r);
    EXPECT_LE(cards.size(), 4u);
    fewer += cards.size() < 4;
    for (const auto& c : cards)
      EXPECT_TRUE((c.kind == ItemKind::PoliceChar && c.code == "POL02") ||
                  (c.kind == ItemKind::Emote && (c.code == "Laugh" || c.code == "Wave")));
  }
  // Guards the loop above: if no seed ever hit an empty pool, the case of a short deal would go
  // untested.
  EXPECT_GT(fewer, 0u);
  rewardDetails none;
  SeededRandom r(1);
  EXPECT_TRUE(dealCards(none, r).empty());
}

TEST(PiggyBank, DuplicateCardsRefundNewOnesRelease) {
  const auto catalogs = test::smallCatalogs();
  ItemLists released;
  released.of(ItemKind::Emote) = {"Wave", "Laugh"};
  released.of(ItemKind::PoliceQuickchat) = {"PQC05"};
  std::int32_t store = 0;
  for (const RewardCardDraw& card : {RewardCardDraw{ItemKind::Emote, "Wave"}, RewardCardDraw{ItemKind::Emote, "Wave"},
                                     RewardCardDraw{ItemKind::Emote, "Laugh"}}) {
    auto v = judgeCard(card, catalogs, released);
    EXPECT_FALSE(v.release);
    store += v.refund;
  }
  EXPECT_EQ(store, 40) << "refunds 10, 10 and 20";
  auto fresh = judgeCard({ItemKind::PoliceChar, "POL02"}, catalogs, released);
  EXPECT_TRUE(fresh.release);
  EXPECT_EQ(fresh.refund, 0);
  // A code missing from the catalogs gives neither a release nor a refund, so it cannot be turned
  // into currency.
  auto unknown = judgeCard({ItemKind::Pet, "NOPE"}, catalogs, released);
  EXPECT_FALSE(unknown.release);
  EXPECT_EQ(unknown.refund, 0);
}

}  // namespace
}  // namespace kop::economy
