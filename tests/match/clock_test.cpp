// The money-bag hold clock on several clients: the label, the pickup that starts it everywhere, the drop
// grace time and its penalty (once per grace time, capped, none before the first pickup), the beeps and
// the robbers' win when it runs out.
#include <gtest/gtest.h>

#include "avatar/throwable_net.h"
#include "match/match_internal.h"
#include "match_cluster.h"
#include "support/match_state.h"
#include "ui/localisation.h"
#include "ui/text_keys.h"

namespace kop::match {
namespace {

using test::MatchCluster;

TEST(MatchClockLabel, MinutesAndSecondsAndNothingAtZero) {
  struct Case {
    float holdTimer;
    const char* label;
  };
  for (const auto& c : {Case{90, "01:30"}, Case{60.5f, "01:00"}, Case{59.5f, "00:59"}, Case{9.99f, "00:09"},
                        Case{1.0f, "00:01"}, Case{0.4f, ""}, Case{0, ""}, Case{-0.02f, ""}})
    EXPECT_EQ(matchClockLabel(c.holdTimer), c.label) << c.holdTimer;
}

class ClockTest : public ::testing::Test {
 protected:
  // Alice (police, host), Bob and Carol (robbers), playing.
  void SetUp() override {
    for (const char* name : {"ALICE", "BOB", "CAROL"}) ctx.push_back(&cluster.add(name));
    ASSERT_TRUE(cluster.create(*ctx[0]));
    ASSERT_TRUE(cluster.join(*ctx[1]));
    ASSERT_TRUE(cluster.join(*ctx[2]));
    ASSERT_NE(cluster.take(*ctx[0], true), nullptr);
    ASSERT_NE(cluster.take(*ctx[1], false), nullptr);
    ASSERT_NE(cluster.take(*ctx[2], false), nullptr);
    ASSERT_TRUE(cluster.start(*ctx[0]));
  }
  GameManager& gm(size_t i) { return *MatchCluster::gm(*ctx[i]); }
  void setClock(float left) {
    for (size_t i = 0; i < ctx.size(); ++i) kop::test::MatchRigging::setClock(gm(i), left);
  }
  std::string dropLabel(size_t i) { return gm(i).lobbyNode("DropPickupText")->text; }
  size_t bagsOn(size_t i) { return ctx[i]->world().findComponents<avatar::MoneyBag>().size(); }
  // Bob, carrying, is caught by Alice; 2 s later he is jailed and fresh bags are put out.
  void catchCarrier() {
    ASSERT_TRUE(cluster.catchRobber(*ctx[0], *ctx[1]));
    ASSERT_TRUE(cluster.until(
        [&] {
          return !kop::test::matchField(&gm(0), "startMoneybag") && !kop::test::matchField(&gm(2), "startMoneybag");
        },
        2));
  }

  void dropAndLeaveLying(float left, float expected);
  avatar::MoneyBag* pass();

  MatchCluster cluster;
  std::vector<client::ClientContext*> ctx;
};

TEST_F(ClockTest, BeforeTheFirstPickupThereIsNoGraceCountdownAndNoPenalty) {
  EXPECT_EQ(bagsOn(0), 3u);
  cluster.run(12);
  for (size_t i = 0; i < ctx.size(); ++i) {
    EXPECT_FLOAT_EQ(kop::test::matchField<float>(&gm(i), "holdTimer"), 90);
    EXPECT_FALSE(kop::test::matchField(&gm(i), "addPenalty"));
    EXPECT_EQ(dropLabel(i), "");
  }
}

TEST_F(ClockTest, PickupRemovesTheOtherBagsAndRunsTheClockOnEveryClient) {
  ASSERT_TRUE(cluster.pickUpBag(*ctx[1]));
  cluster.run(0.5);
  for (size_t i = 0; i < ctx.size(); ++i) {
    SCOPED_TRACE(ctx[i]->nickname());
    EXPECT_EQ(bagsOn(i), 0u);
    EXPECT_TRUE(kop::test::matchField(&gm(i), "moneyBagTaken"));
    EXPECT_TRUE(MatchCluster::part<avatar::RobberNet>(*ctx[i], *ctx[1])->isCarryMoneyBag);
  }
  const float before = kop::test::matchField<float>(&gm(0), "holdTimer");
  cluster.run(2);
  for (size_t i = 0; i < ctx.size(); ++i) {
    EXPECT_NEAR(kop::test::matchField<float>(&gm(i), "holdTimer"), before - 2, 0.2) << ctx[i]->nickname();
    EXPECT_EQ(gm(i).lobbyNode("MoneyBagTimerText")->text,
              matchClockLabel(kop::test::matchField<float>(&gm(i), "holdTimer")));
  }
}

// Bob carries with `left` seconds on the clock and is caught; nobody picks a bag up again.
void ClockTest::dropAndLeaveLying(float left, float expected) {
  ASSERT_TRUE(cluster.pickUpBag(*ctx[1]));
  setClock(left);
  catchCarrier();
  const float atDrop = kop::test::matchField<float>(&gm(0), "holdTimer");
  EXPECT_NEAR(atDrop, left, 0.1);
  cluster.run(0.5);
  const std::string pickup = ctx[2]->text().text(ui::TextKeys::kINGAMEPICKUP);
  EXPECT_EQ(dropLabel(2).rfind(pickup + " <color=red>", 0), 0u) << dropLabel(2);
  // Fresh bags are put out after the drop (at the master's next slot refresh and at the jailing); their
  // count stop starts the grace time again, so five seconds after the catch nothing has been added yet.
  cluster.run(4.5);
  EXPECT_FLOAT_EQ(kop::test::matchField<float>(&gm(0), "holdTimer"), atDrop);
  EXPECT_EQ(bagsOn(0), 3u);
  cluster.run(2.5);
  for (size_t i = 0; i < ctx.size(); ++i) {
    SCOPED_TRACE(ctx[i]->nickname());
    EXPECT_NEAR(kop::test::matchField<float>(&gm(i), "holdTimer"), expected,
                0.1);  // the clock ran a frame between the catch and the stop
    EXPECT_TRUE(kop::test::matchField(&gm(i), "addPenalty"));
    EXPECT_EQ(dropLabel(i), "");
    EXPECT_EQ(gm(i).lobbyNode("MoneyBagTimerText")->text,
              matchClockLabel(kop::test::matchField<float>(&gm(i), "holdTimer")));
  }
  cluster.run(12);  // the bags lie on: no second penalty
  for (size_t i = 0; i < ctx.size(); ++i)
    EXPECT_NEAR(kop::test::matchField<float>(&gm(i), "holdTimer"), expected, 0.1) << ctx[i]->nickname();
}

TEST_F(ClockTest, BagLeftLyingAfterACatchAddsFifteenSecondsOnce) { dropAndLeaveLying(40, 55); }
TEST_F(ClockTest, PenaltyNeverTakesTheClockPastNinety) { dropAndLeaveLying(80, 90); }

TEST_F(ClockTest, PickupWithinTheGraceTimeCancelsThePenalty) {
  ASSERT_TRUE(cluster.pickUpBag(*ctx[1]));
  setClock(40);
  catchCarrier();
  cluster.run(3);  // jailed, fresh bags out
  ASSERT_EQ(bagsOn(2), 3u);
  ASSERT_TRUE(cluster.pickUpBag(*ctx[2]));
  const float atPickup = kop::test::matchField<float>(&gm(0), "holdTimer");
  cluster.run(8);
  for (size_t i = 0; i < ctx.size(); ++i) {
    EXPECT_FALSE(kop::test::matchField(&gm(i), "addPenalty")) << ctx[i]->nickname();
    EXPECT_LT(kop::test::matchField<float>(&gm(i), "holdTimer"), atPickup);  // running again, nothing added
    EXPECT_EQ(dropLabel(i), "");
  }
}

// Bob passes to Carol standing close by: the pass is Bob's bag, aimed at Carol.
avatar::MoneyBag* ClockTest::pass() {
  auto* bob = MatchCluster::avatarOf(*ctx[1], *ctx[1]);
  if (auto* carol = MatchCluster::avatarOf(*ctx[2], *ctx[2])) carol->setPosition(bob->position() + Vec3{6, 0, 0});
  cluster.run(0.6);  // Bob's aim finds Carol
  auto* throwable = bob->getComponent<avatar::ThrowableNet>();
  if (!throwable || !throwable->ThrowMoneyBag()) return nullptr;
  for (auto* bag : ctx[1]->world().findComponents<avatar::MoneyBag>())
    if (bag->state == avatar::MoneyBagState::THROW) return bag;
  return nullptr;
}

TEST_F(ClockTest, ThrowerCannotCatchItsOwnPassForOnePointThreeSeconds) {
  ASSERT_TRUE(cluster.pickUpBag(*ctx[1]));
  auto* bag = pass();
  ASSERT_NE(bag, nullptr);
  auto* bob = MatchCluster::avatarOf(*ctx[1], *ctx[1]);
  // Carol steps far out of the way; the bag comes back onto Bob at once and again after 1.3 s.
  MatchCluster::stepAside(*ctx[2], bob->position() + Vec3{0, 40, 0});
  bag->gameObject().setPosition(bob->position());
  cluster.run(0.3);
  for (size_t i = 0; i < ctx.size(); ++i)
    EXPECT_FALSE(kop::test::matchField(&gm(i), "startMoneybag")) << ctx[i]->nickname();
  EXPECT_FALSE(bag->taken);
  cluster.run(1.1);
  ASSERT_FALSE(bag->lastThrower.alive());
  bag->gameObject().setPosition(bob->position() + Vec3{0, 20, 0});
  cluster.run(0.1);
  bag->gameObject().setPosition(bob->position());
  ASSERT_TRUE(cluster.until(
      [&] {
        return kop::test::matchField(&gm(0), "startMoneybag") && kop::test::matchField(&gm(1), "startMoneybag") &&
               kop::test::matchField(&gm(2), "startMoneybag");
      },
      2));
  EXPECT_TRUE(MatchCluster::part<avatar::RobberNet>(*ctx[0], *ctx[1])->isCarryMoneyBag);
}

TEST_F(ClockTest, UncaughtPassDisappearsAfterFiveSecondsAndFreshBagsArePutOut) {
  ASSERT_TRUE(cluster.pickUpBag(*ctx[1]));
  auto* bag = pass();
  ASSERT_NE(bag, nullptr);
  const int viewId = bag->gameObject().getComponent<client::NetView>()->viewId();
  auto* bob = MatchCluster::avatarOf(*ctx[1], *ctx[1]);
  MatchCluster::stepAside(*ctx[2], bob->position() + Vec3{0, 40, 0});
  MatchCluster::stepAside(*ctx[1], bob->position() + Vec3{0, -40, 0});
  cluster.run(0.5);
  for (size_t i = 0; i < ctx.size(); ++i)
    EXPECT_FALSE(kop::test::matchField(&gm(i), "startMoneybag")) << ctx[i]->nickname();
  cluster.run(4.0);
  EXPECT_NE(ctx[0]->view(viewId), nullptr);
  ASSERT_TRUE(cluster.until([&] { return ctx[0]->view(viewId) == nullptr; }, 1.5));
  ASSERT_TRUE(cluster.until([&] { return bagsOn(0) == 3 && bagsOn(1) == 3 && bagsOn(2) == 3; }, 2));
  for (size_t i = 0; i < ctx.size(); ++i)
    EXPECT_FALSE(kop::test::matchField(&gm(i), "moneyBagTaken")) << ctx[i]->nickname();
}

TEST_F(ClockTest, BeepsFromSixToTwoSecondsThenTheRobbersWinEverywhere) {
  ASSERT_TRUE(cluster.pickUpBag(*ctx[1]));
  setClock(7);
  const int before = MatchCluster::played(*ctx[2], "sounds/PS_UI_Countdown");
  ASSERT_TRUE(cluster.until(
      [&] {
        return kop::test::matchField(&gm(0), "gameEnded") && kop::test::matchField(&gm(1), "gameEnded") &&
               kop::test::matchField(&gm(2), "gameEnded");
      },
      9));
  EXPECT_EQ(MatchCluster::played(*ctx[2], "sounds/PS_UI_Countdown") - before, 5);
  for (size_t i = 0; i < ctx.size(); ++i) {
    SCOPED_TRACE(ctx[i]->nickname());
    EXPECT_FALSE(kop::test::matchField(&gm(i), "policeIsWinning"));
    EXPECT_TRUE(kop::test::MatchRigging::holdingFinished(gm(i)));
    EXPECT_FLOAT_EQ(kop::test::matchField<float>(&gm(i), "holdTimer"), 0);
    EXPECT_NE(gm(i).lobbyNode("MoneyBagTimerText")->text.find("<color=#FF1C1C>"), std::string::npos);
  }
  ASSERT_TRUE(cluster.until(
      [&] {
        return kop::test::matchField(&gm(0), "victoryRun") && kop::test::matchField(&gm(1), "victoryRun") &&
               kop::test::matchField(&gm(2), "victoryRun");
      },
      2));
  // Neither robber was caught: both get catch me if you can; nobody released anybody, so both share
  // inmates for life (25 / 2) and team victory: 20 + 12 + 10, and more kesh for me is Bob's only after 15 s.
  ASSERT_TRUE(cluster.until([&] { return kop::test::matchField(&gm(0), "enableRedirect"); }, 4));
  for (size_t i = 0; i < ctx.size(); ++i) {
    EXPECT_EQ(MatchCluster::part<avatar::PlayerStatisticNet>(*ctx[i], *ctx[2])->totalPoint, 42);
    EXPECT_EQ(MatchCluster::part<avatar::PlayerStatisticNet>(*ctx[i], *ctx[2])->inmatesForLifeSharedAmount, 2);
  }
}

}  // namespace
}  // namespace kop::match
