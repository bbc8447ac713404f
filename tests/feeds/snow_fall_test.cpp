// The Christmas snowfall follows the remote switch the update check stored, decided 2 s into a map scene.
#include <gtest/gtest.h>

#include "account/snow_fall.h"
#include "engine/world.h"
#include "feeds_cluster.h"
#include "ui/preference_keys.h"

namespace kop::feeds {
namespace {

using test::FeedsCluster;

TEST(SnowFall, FollowsTheChristmasSwitchTwoSecondsIn) {
  for (const char* stored : {"true", "false", ""}) {
    SCOPED_TRACE(stored);
    FeedsCluster cluster;
    auto& ctx = cluster.add("ALICE", [&](client::ClientContext& c) {
      c.settings().setValue("skipUpdate", "true");  // the stored switch is what counts here
      if (*stored) c.world().prefs().setString(ui::prefs::kCristmasEvent, stored);
    });
    cluster.run(0.2);
    ASSERT_TRUE(ctx.loadScene("Map07"));
    cluster.run(1.5);
    auto snow = ctx.world().findComponents<account::SnowFall>();
    ASSERT_EQ(snow.size(), 1u);
    EXPECT_FALSE(snow[0]->playing()) << "nothing before 2 s";
    cluster.run(1.0);
    const bool on = std::string(stored) == "true";
    EXPECT_EQ(snow[0]->playing(), on);
    nlohmann::json d;
    snow[0]->describe(d);
    EXPECT_EQ(d["flakes"], on ? snow[0]->flakeCount : 0);
    // The flakes stay around the camera as they fall.
    if (on) {
      cluster.run(3);
      const auto cam = ctx.world().camera().position();
      for (auto* flake : snow[0]->gameObject().children()) {
        EXPECT_LT(std::abs(flake->position().y - cam.y), ctx.world().camera().orthographicSize + 1.5f);
      }
    }
  }
}

}  // namespace
}  // namespace kop::feeds
