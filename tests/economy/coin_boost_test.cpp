// The coin boost on a virtual clock: two minutes of boost and a three-minute cooldown from its start,
// both carried over a restart by the two preferences.
#include <gtest/gtest.h>

#include "economy/adverts/coin_boost.h"
#include "economy/adverts/local_advert_service.h"

namespace kop::economy {
namespace {

constexpr Ticks kStart = 638'000'000'000'000'000ULL;  // some day, in 100 ns ticks
// Only the offset passes through floating point, and it is then added as an integer. A double near
// 6.4e17 can no longer hold every whole tick, so computing the sum in double would blur the
// boundary cases below.
Ticks at(double seconds) { return kStart + static_cast<Ticks>(seconds * kTicksPerSecond); }

// With no stored start, restore returns false and the last opening stays 0, which counts as a
// cooldown long over.
TEST(CoinBoost, FirstStartIsReadyAtOnce) {
  CoinBoost boost;
  EXPECT_FALSE(boost.restore(std::nullopt, 0)) << "the caller logs \"1st Time\"";
  EXPECT_EQ(boost.lastBoostOpen(), 0u);
  EXPECT_TRUE(boost.isBoostReady(kStart));
  EXPECT_FALSE(boost.inBoostMode());
}

// Boost and cooldown are both measured from the moment the advert finished, so the button returns
// one minute after the boost ends, not three. expire returns true only on the call that ends the
// boost, which lets a caller polling it react once.
TEST(CoinBoost, BoostEndsAfterTwoMinutesAndTheButtonReturnsAfterThree) {
  CoinBoost boost;
  ASSERT_TRUE(boost.onAdvertResult(AdvertResult::Finished, at(0)));
  EXPECT_TRUE(boost.inBoostMode());
  EXPECT_EQ(boost.lastBoostOpenText(), std::to_string(at(0)));
  EXPECT_FALSE(boost.expire(at(119.9)));
  EXPECT_FALSE(boost.expire(at(120))) << "at exactly 120 s the remaining time is 0, not below";
  EXPECT_TRUE(boost.expire(at(120.001)));
  EXPECT_FALSE(boost.inBoostMode());
  EXPECT_FALSE(boost.expire(at(121))) << "ends once";
  EXPECT_FALSE(boost.isBoostReady(at(179.999)));
  EXPECT_FALSE(boost.isBoostReady(at(180))) << "the test is strict";
  EXPECT_TRUE(boost.isBoostReady(at(180.001)));
}

// Neither result records a start time, so no cooldown begins and the player may try again at once.
TEST(CoinBoost, SkippedAndFailedAdvertsGrantNothing) {
  CoinBoost boost;
  for (auto r : {AdvertResult::Skipped, AdvertResult::Failed}) {
    EXPECT_FALSE(boost.onAdvertResult(r, at(0)));
    EXPECT_FALSE(boost.inBoostMode());
    EXPECT_TRUE(boost.isBoostReady(at(0)));
  }
}

TEST(CoinBoost, RestartContinuesBoostAndCooldownFromThePreferences) {
  CoinBoost before;
  ASSERT_TRUE(before.onAdvertResult(AdvertResult::Finished, at(0)));
  // What the preferences hold: "LastBoostOpen" as text, "InBoostMode" = 1.
  CoinBoost after;
  ASSERT_TRUE(after.restore(before.lastBoostOpenText(), 1));
  EXPECT_TRUE(after.inBoostMode());
  // 120 - 30 leaves 90 s of boost, and 180 - 85 leaves 95 s of cooldown: the restored object
  // counts from the stored start, not from the moment of the restart.
  EXPECT_NEAR(after.remainingBoost(at(30)), 90, 0.01);
  EXPECT_NEAR(after.remainingCooldown(at(85)), 95, 0.01);
  EXPECT_TRUE(after.expire(at(121)));
  EXPECT_FALSE(after.isBoostReady(at(150)));
  EXPECT_TRUE(after.isBoostReady(at(181)));
}

// The text must be digits from end to end and fit the tick type: a trailing letter, a sign, a
// leading space or a number of 23 digits all make restore return false. The stored boost flag of 1
// is then ignored as well, since a boost without a start time could not be timed.
TEST(CoinBoost, CorruptPreferenceCountsAsAbsent) {
  for (const char* text : {"", "12a", "-5", "99999999999999999999999", " 12"}) {
    CoinBoost boost;
    EXPECT_FALSE(boost.restore(std::string(text), 1)) << text;
    EXPECT_FALSE(boost.inBoostMode()) << text;
    EXPECT_TRUE(boost.isBoostReady(kStart)) << text;
  }
}

TEST(CoinBoost, ClockSetBackDoesNotEndTheCooldown) {
  CoinBoost boost;
  ASSERT_TRUE(boost.onAdvertResult(AdvertResult::Finished, at(0)));
  EXPECT_FALSE(boost.isBoostReady(at(-3600))) << "an unsigned difference would wrap to ages";
}

// Seconds are rounded to a whole number before they are split, so 59.6 becomes 60 and carries into
// the minutes instead of reading as 0:00:60. Negative time shows as zero.
TEST(CoinBoost, Labels) {
  EXPECT_EQ(cooldownLabel(95), "0:01:35");
  EXPECT_EQ(cooldownLabel(3600 + 61), "1:01:01");
  EXPECT_EQ(cooldownLabel(59.6f), "0:01:00");
  EXPECT_EQ(cooldownLabel(-3), "0:00:00");
  EXPECT_EQ(boostLabel(95), "0h 01m 35s");
}

// The countdown advances only through update: 4.9 s leaves the advert running, and a further 0.2 s
// passes the 5 s and delivers the result once.
TEST(LocalAdvert, PlaysItsCountdownThenReportsTheChosenResult) {
  LocalAdvertService adverts(5);
  EXPECT_FALSE(adverts.isReady("rewardedVideo")) << "not initialised";
  adverts.initialize("local", true);
  std::vector<platform::AdvertShowResult> results;
  adverts.show("rewardedVideo", [&](auto r) { results.push_back(r); });
  EXPECT_TRUE(adverts.playing());
  adverts.update(4.9f);
  EXPECT_TRUE(results.empty());
  adverts.update(0.2f);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], platform::AdvertShowResult::Finished);

  // The chosen result applies to the next show, and a failure does not wait for the countdown, so
  // a step of 0.01 s is enough.
  adverts.setNextResult(platform::AdvertShowResult::Failed);
  adverts.show("rewardedVideo", [&](auto r) { results.push_back(r); });
  adverts.update(0.01f);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1], platform::AdvertShowResult::Failed) << "a failure ends it at once";
}

// A load made before initialize is remembered. update reports it once the service is initialised
// and has fill, and the second update after that stays silent.
TEST(LocalAdvert, ReportsALoadedPlacementReadyOnceItHasAdvertsToGive) {
  LocalAdvertService adverts(5);
  std::vector<std::string> ready;
  adverts.setReadyListener([&](const std::string& p) { ready.push_back(p); });
  adverts.load("banner01");
  adverts.update(0.1f);
  EXPECT_TRUE(ready.empty()) << "not initialised";
  adverts.initialize("local", true);
  adverts.setFill(false);
  adverts.update(0.1f);
  EXPECT_TRUE(ready.empty());
  adverts.showBanner("banner01");
  EXPECT_FALSE(adverts.bannerShown()) << "nothing to show";
  adverts.setFill(true);
  adverts.update(0.1f);
  adverts.update(0.1f);
  EXPECT_EQ(ready, std::vector<std::string>{"banner01"}) << "once per load";
}

}  // namespace
}  // namespace kop::economy
