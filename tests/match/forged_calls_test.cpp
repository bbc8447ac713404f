// Remote calls with one rightful sender, sent by someone else during a match: each is dropped on every client
// with a log line, while the same call from its rightful sender still acts.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <functional>
#include <nlohmann/json.hpp>

#include "avatar/avatar_calls.h"
#include "avatar/player_rank_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "match/match_calls.h"
#include "match_cluster.h"
#include "support/match_state.h"

namespace kop::match {
namespace {

using test::MatchCluster;

// The tests send remote calls straight through a client's view, past the game code that would
// normally send them, then look at the state on the receiving clients and at what each one logged.
// Every client writes to a ring buffer of its own, so a log line can be tied to the client that
// dropped the call.
class ForgedCallsTest : public ::testing::Test {
 protected:
  // ALICE (master, police), BOB (robber) and CAROL (police), the match running.
  void SetUp() override {
    for (const char* name : {"ALICE", "BOB", "CAROL"}) {
      ctx.push_back(&cluster.add(name));
      // Holds the last 2000 lines; older ones fall out and can no longer be found by logged().
      logs.push_back(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(2000));
      ctx.back()->logger()->sinks().push_back(logs.back());
      ctx.back()->logger()->set_level(spdlog::level::info);
    }
    ASSERT_TRUE(cluster.create(*ctx[0], 4));
    for (size_t i = 1; i < ctx.size(); ++i) ASSERT_TRUE(cluster.join(*ctx[i]));
    // Only index 1, Bob, becomes a robber.
    for (size_t i = 0; i < ctx.size(); ++i) ASSERT_NE(cluster.take(*ctx[i], i != 1), nullptr);
    ASSERT_TRUE(cluster.start(*ctx[0]));
  }
  client::ClientContext& alice() { return *ctx[0]; }
  client::ClientContext& bob() { return *ctx[1]; }
  client::ClientContext& carol() { return *ctx[2]; }
  // The view of `owner`'s avatar as `sender` sees it, to send through.
  client::NetView* viewOf(client::ClientContext& sender, client::ClientContext& owner) {
    // The view has to come from the sender's own world, so that the call goes out under the
    // sender's name. Null if the sender has no copy of that avatar.
    auto* o = MatchCluster::avatarOf(sender, owner);
    return o ? o->getComponent<client::NetView>() : nullptr;
  }
  bool falling(client::ClientContext& on, client::ClientContext& owner) {
    nlohmann::json j;
    MatchCluster::part<avatar::PlayerControllerNet>(on, owner)->describe(j);
    // A missing key reads as false, so "not falling" alone proves little; the second test, which
    // expects true, shows that the key is really written.
    return j.value("isFalling", false);
  }
  // Plain substring search in one client's buffer, over everything logged since SetUp.
  bool logged(client::ClientContext& c, const std::string& text) {
    for (size_t i = 0; i < ctx.size(); ++i)
      if (ctx[i] == &c)
        for (const auto& line : logs[i]->last_formatted())
          if (line.find(text) != std::string::npos) return true;
    return false;
  }

  MatchCluster cluster;
  std::vector<client::ClientContext*> ctx;
  // Runs parallel to ctx: logs[i] belongs to ctx[i].
  std::vector<std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt>> logs;
};

TEST_F(ForgedCallsTest, CallsFromTheWrongSenderChangeNothingAnywhere) {
  // CAROL stands far from BOB: she is neither the master, nor an owner, nor a robber, nor near anyone.
  MatchCluster::stepAside(carol(), MatchCluster::avatarOf(carol(), bob())->position() + Vec3{25, 0, 0});
  // Lets Carol's new position reach the other clients before anything is sent, since some calls
  // are judged by distance.
  cluster.run(0.5);
  auto* onBob = viewOf(carol(), bob());
  auto* onAlice = viewOf(carol(), alice());
  auto* scene = carol().view(kGameManagerViewId);
  ASSERT_TRUE(onBob && onAlice && scene);
  // One row per call: its name as the log writes it, the sending, and a check on one client. The
  // checks compare with the values of a fresh match, not with a reading taken before, so no row
  // may change what a later one looks at.
  const struct {
    const char* call;
    std::function<void()> send;
    std::function<bool(client::ClientContext&)> unchanged;
  } forged[] = {
      {"AddKupang", [&] { onBob->rpc(avatar::calls::kAddKupang, net::RpcTarget::AllBuffered, 1); },
       [&](client::ClientContext& c) {
         return MatchCluster::part<avatar::PlayerStatisticNet>(c, bob())->kupangCollected == 0;
       }},
      {"AchievementCaughtRobber",
       [&] { onAlice->rpc(avatar::calls::kAchievementCaughtRobber, net::RpcTarget::All, 1); },
       [&](client::ClientContext& c) {
         return MatchCluster::part<avatar::PlayerStatisticNet>(c, alice())->robberCaught == 0;
       }},
      {"AddSharpshooterCount",
       [&] { onAlice->rpc(avatar::calls::kAddSharpshooterCount, net::RpcTarget::AllBuffered, 1); },
       [&](client::ClientContext& c) {
         return MatchCluster::part<avatar::PlayerStatisticNet>(c, alice())->sharpShooterHit == 0;
       }},
      {"AddReleasedCount", [&] { onBob->rpc(avatar::calls::kAddReleasedCount, net::RpcTarget::AllViaServer, 1); },
       [&](client::ClientContext& c) {
         return MatchCluster::part<avatar::PlayerStatisticNet>(c, bob())->robberReleased == 0;
       }},
      {"PromoteRank", [&] { onAlice->rpc(avatar::calls::kPromoteRank, net::RpcTarget::All); },
       [&](client::ClientContext& c) { return MatchCluster::part<avatar::PlayerRankNet>(c, alice())->rankLevel == 0; }},
      {"PlayerFall", [&] { onBob->rpc(avatar::calls::kPlayerFall, net::RpcTarget::AllBuffered, 3.0f); },
       [&](client::ClientContext& c) { return !falling(c, bob()); }},
      {"ChangeTextColor", [&] { onBob->rpc(avatar::calls::kChangeTextColor, net::RpcTarget::All, true); },
       [&](client::ClientContext& c) { return !MatchCluster::part<avatar::RobberNet>(c, bob())->isCaught; }},
      {"StartMoneybagCount", [&] { scene->rpc(calls::kStartMoneybagCount, net::RpcTarget::AllViaServer); },
       [&](client::ClientContext& c) { return !kop::test::matchField(MatchCluster::gm(c), "startMoneybag"); }},
  };
  for (const auto& f : forged) {
    SCOPED_TRACE(f.call);
    f.send();
    cluster.run(0.3);
    // The two receivers; Carol, who sends, is not checked.
    for (auto* c : {&alice(), &bob()}) {
      SCOPED_TRACE(c->nickname());
      EXPECT_TRUE(f.unchanged(*c));
      // Carol joined third and so is actor 3. Unchanged state would also be seen if the call had
      // never arrived; the log line shows that it did and was refused.
      EXPECT_TRUE(logged(*c, std::string(f.call) + " from actor 3")) << "no log line for the forgery";
    }
  }
}

// The counterpart to the test above: without it, a client that dropped every call would pass.
TEST_F(ForgedCallsTest, TheRightfulSendersStillAct) {
  // The master pays a pickup; an officer next to the robber trips it (as a grab or a banana would).
  viewOf(alice(), bob())->rpc(avatar::calls::kAddKupang, net::RpcTarget::AllBuffered, 1);
  // Half a unit from Bob instead of 25. Carol is still neither the master nor Bob's owner, so
  // being near is what makes her fall call count.
  MatchCluster::stepAside(carol(), MatchCluster::avatarOf(carol(), bob())->position() + Vec3{0.5f, 0, 0});
  cluster.run(0.5);
  // The 1 has to be seen first, or the 0 after the fall would prove nothing.
  for (auto* c : ctx) EXPECT_EQ(MatchCluster::part<avatar::PlayerStatisticNet>(*c, bob())->kupangCollected, 1);
  viewOf(carol(), bob())->rpc(avatar::calls::kPlayerFall, net::RpcTarget::All, 3.0f);
  cluster.run(0.3);
  for (auto* c : ctx) {
    SCOPED_TRACE(c->nickname());
    EXPECT_EQ(MatchCluster::part<avatar::PlayerStatisticNet>(*c, bob())->kupangCollected, 0)
        << "the fall bursts the held kupang";
  }
  EXPECT_TRUE(falling(bob(), bob()));
  // Covers the start of the match as well as the two calls here, so ordinary traffic must not be
  // refused either.
  EXPECT_FALSE(logged(bob(), "ignored"));
}

}  // namespace
}  // namespace kop::match
