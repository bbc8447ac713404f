// The emote wheel and quick chat with several clients in one room: the bubble on every client, the phrase on
// the sender's lobby slot for team-mates only, the 3 s cooldown and the PC wheel's release.
#include <gtest/gtest.h>

#include "avatar/player_controller_net.h"
#include "client/net_view.h"
#include "comms/wheel/emote_bubble.h"
#include "comms/wheel/wheel_emote_chat.h"
#include "economy/loadouts/interaction_manager.h"
#include "lobby/lobby_cluster.h"

namespace kop::comms::test {
namespace {

using nlohmann::json;

// Puts ALICE, BOB and CAROL in one room, the first two as police and the last as robber. The tests
// address them as clients[0], [1] and [2], so the order of the names and of the side choices in
// SetUp() has to stay as it is. The cluster owns the contexts and `clients` only points into it.
class WheelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"ALICE", "BOB", "CAROL"}) {
      auto& c = cluster.add(n);
      ASSERT_TRUE(cluster.inLobby(c));
      auto& loadouts = economy::interactionManager(c);
      loadouts.currentPoliceChat = {"PQC01", "PQC02", "PQC03", "PQC04"};
      loadouts.currentRobberChat = {"RQC01", "RQC02", "RQC03", "RQC04"};
      // Slots count from 1 in the calls below: PopupEmote(3) shows "Cry", the third entry here,
      // and slot 4 is "Love". Reordering these lists changes what the tests expect.
      loadouts.currentEmoteList = {"Laugh", "Angry", "Cry", "Love"};
      clients.push_back(&c);
    }
    const auto code = cluster.create(*clients[0], 4);
    ASSERT_TRUE(cluster.join(*clients[1], code) && cluster.join(*clients[2], code));
    ASSERT_TRUE(cluster.take(*clients[0], true) && cluster.take(*clients[1], true) && cluster.take(*clients[2], false));
    cluster.run(1.5);
  }
  // The controller is looked up per client, because each one runs its own wheel and its own
  // cooldown.
  static WheelEmoteChat& wheel(client::ClientContext& c) { return *c.controllers().get<WheelEmoteChat>(); }
  // The bubble over `owner`'s avatar as client `on` shows it.
  static json bubble(client::ClientContext& on, const std::string& owner) {
    // Every client has its own copy of each avatar, so the bubble is picked by the nickname of the
    // avatar's owner and not by object. A null json comes back if `on` has no bubble for that
    // owner.
    for (auto* b : on.world().findComponents<EmoteBubble>())
      if (b->gameObject().getComponent<client::NetView>()->ownerNickname() == owner) {
        json d;
        b->describe(d);
        return d;
      }
    return {};
  }
  // Whether client `on` shows a phrase on some lobby slot of `side`.
  static bool slotPhrase(client::ClientContext& on, rules::E_Team side) {
    auto* game = on.controllers().get<match::GameManager>();
    // The loop needs no slot count: slotAt() gives null past the last slot of the side, which ends
    // it.
    for (int i = 0; auto* s = game->slotAt(side, i); ++i)
      if (s->quickchatShown()) return true;
    return false;
  }

  lobby::test::LobbyCluster cluster;
  std::vector<client::ClientContext*> clients;
};

TEST_F(WheelTest, ABubbleReachesEveryClientAndThePhraseOnlyTheSendersTeam) {
  struct Case {
    const char* name;
    int sender;  // 0 ALICE police, 1 BOB police, 2 CAROL robber
    bool emote;
    int slot;
    const char* shown;              // the bubble's text or emote on every client
    std::vector<bool> slotPhrases;  // per client: a phrase on the sender's side's slots
  };
  // The last column follows the order of `clients`. A phrase from ALICE shows on the police slots
  // for ALICE and BOB but not for CAROL, while an emote leaves the slots alone even for the
  // sender.
  const std::vector<Case> cases = {
      {"police phrase", 0, false, 2, "Requesting backup, robber spotted!", {true, true, false}},
      {"robber phrase", 2, false, 1, "", {false, false, true}},
      {"emote", 1, true, 3, "Cry", {false, false, false}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto& from = *clients[static_cast<std::size_t>(k.sender)];
    k.emote ? wheel(from).PopupEmote(k.slot) : wheel(from).PopupQuickChat(k.slot);
    // Long enough for the bubble to reach the other clients, and well short of the time at which
    // it closes.
    cluster.run(0.3);
    const auto sender = from.nickname();
    const auto side = k.sender == 2 ? rules::E_Team::ROBBER : rules::E_Team::POLICE;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      const json b = bubble(*clients[i], sender);
      EXPECT_TRUE(b["shown"]) << "client " << i;
      if (*k.shown) {
        EXPECT_EQ(b[k.emote ? "emote" : "text"], k.shown) << "client " << i;
      }
      EXPECT_EQ(slotPhrase(*clients[i], side), k.slotPhrases[i]) << "client " << i;
    }
    cluster.run(3.5);  // the owner closes the bubble everywhere, and the cooldown is over
    for (auto* c : clients) {
      EXPECT_FALSE(bubble(*c, sender)["shown"]);
      EXPECT_FALSE(slotPhrase(*c, side)) << "the slot phrase closes with the bubble";
    }
  }
}

TEST_F(WheelTest, AUseCoolsTheWheelDownForThreeSeconds) {
  auto& a = *clients[0];
  auto& w = wheel(a);
  const std::string toggle = std::string(kWheelPanel) + "/EmoteBtn";
  // The wheel is opened first, so that finding EmoteHolder hidden after the use proves that the
  // use closed it.
  ASSERT_TRUE(a.world().ui().press(toggle).ok);
  w.PopupEmote(1);
  EXPECT_TRUE(w.isCooldown);
  EXPECT_FALSE(a.world().ui().find(std::string(kWheelPanel) + "/EmoteHolder")->visible()) << "a use closes the wheels";
  EXPECT_FALSE(a.world().ui().press(toggle).ok) << "the toggles are not pressable while cooling down";
  w.ShowPCWheel();
  w.HoverEnter(wheelType::EMOTE, 2);
  // Index 0 means that no slot is chosen, so the release that follows has nothing to send.
  EXPECT_EQ(w.currentWheelIndex, 0) << "a hover is ignored while cooling down";
  w.HidePCWheel();
  // The two waits sit on either side of the 3 s limit: 2.8 s is still cooling down, and 2.8 + 0.4
  // = 3.2 s is past it.
  cluster.run(2.8);
  EXPECT_TRUE(w.isCooldown);
  cluster.run(0.4);
  EXPECT_FALSE(w.isCooldown);
  EXPECT_TRUE(a.world().ui().press(toggle).ok);
}

TEST_F(WheelTest, ThePcWheelFiresTheSlotUnderTheMouseOnReleaseAndNothingOverEmptySpace) {
  auto& a = *clients[0];
  auto& w = wheel(a);
  json out;
  w.ShowPCWheel();
  w.HidePCWheel();  // released over no slot
  w.describe(out);
  EXPECT_EQ(out["sent"], 0);
  EXPECT_FALSE(w.isCooldown);

  w.ShowPCWheel();
  w.HoverEnter(wheelType::QUICKCHAT, 2);
  // Leaving a slot drops the choice, so only the slot entered last counts on release: emote 4, not
  // quick chat 2.
  w.HoverExit();
  w.HoverEnter(wheelType::EMOTE, 4);
  w.HidePCWheel();
  cluster.run(0.3);
  EXPECT_EQ(bubble(*clients[2], "ALICE")["emote"], "Love");
  EXPECT_TRUE(w.isCooldown);
}

TEST_F(WheelTest, AStillEmoteReadsTheRightWayRoundWhicheverWayTheAvatarFaces) {
  auto& a = *clients[0];
  a.world().input().setAxis("Horizontal", 1);
  cluster.run(0.5);
  // Letting go of the axis stops the avatar but keeps it facing right, which the test needs before
  // any emote is shown.
  a.world().input().setAxis("Horizontal", 0);
  cluster.run(0.2);
  auto* avatar = a.controllers().get<match::GameManager>()->localPlayer().get();
  ASSERT_NE(avatar, nullptr);
  ASSERT_TRUE(avatar->getComponent<avatar::PlayerControllerNet>()->facingRight());
  auto* canvas = avatar->findChild("EmoteQuickchatCanvas");
  wheel(a).PopupEmote(3);  // Cry may not mirror
  // The avatar's turn mirrors everything below it, so a negative x scale on the canvas cancels
  // that and the picture reads normally. The check comes before any cluster.run(), because the
  // sender's own bubble changes within the PopupEmote() call.
  EXPECT_FLOAT_EQ(canvas->localScale().x, -0.01f) << "mirrored back against the avatar's turn";
  EXPECT_FALSE(bubble(a, "ALICE")["canEmoteFlip"]);
  // Also outlasts the cooldown; otherwise the second PopupEmote() would be refused.
  cluster.run(3.5);
  EXPECT_FLOAT_EQ(canvas->localScale().x, 0.01f) << "closing resets the bubble";
  wheel(a).PopupEmote(1);  // Laugh turns with the avatar
  EXPECT_TRUE(bubble(a, "ALICE")["canEmoteFlip"]);
}

}  // namespace
}  // namespace kop::comms::test
