// Pets shown the same on every client (a late joiner too) and following their owner; the blackboard's
// history and board lines on every client and for a late joiner, and the limits of what it shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "avatar/avatar_pets.h"
#include "avatar/pets.h"
#include "comms/blackboard_board.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "net/notifications.h"
#include "ui/localisation.h"
#include "ui/text_keys.h"
#include "world/blackboard_manager.h"
#include "world/world_calls.h"
#include "world_cluster.h"

namespace kop::world {
namespace {

using test::fieldsOf;
using test::WorldCluster;

// Checks that pets and blackboard lines, which each client shows from its own copy, come out the
// same everywhere. The fixture starts with two clients in a room, both with avatars; a test acts
// on one, lets the cluster run, then compares the others. lateJoiner adds a third client to ctx,
// so a loop over ctx after that call covers the newcomer too. The tests outside the fixture feed
// the board, the text functions and the rate limit directly, with no network between.
class TwoPlayers : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.push_back(&cluster.add("ALICE"));
    ctx.push_back(&cluster.add("BOB"));
    ASSERT_TRUE(cluster.create(*ctx[0]) && cluster.join(*ctx[1]));
    ASSERT_TRUE(cluster.take(*ctx[0], false) && cluster.take(*ctx[1], true));
    cluster.run(1);
  }
  client::ClientContext& lateJoiner() {
    auto& carol = cluster.add("CAROL");
    ctx.push_back(&carol);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value; a failed join is reported and the test goes on.
    EXPECT_TRUE(cluster.join(carol));
    cluster.run(1);
    return carol;
  }
  WorldCluster cluster;
  std::vector<client::ClientContext*> ctx;
};

// --- pets -------------------------------------------------------------------------------------------------

TEST_F(TwoPlayers, ThePetToggleShowsTheChosenPetOnEveryClientAndASwitchToAFlyingPetSwapsItEverywhere) {
  auto* pets = WorldCluster::part<avatar::AvatarPets>(*ctx[0], *ctx[0]);
  ASSERT_NE(pets, nullptr);
  auto toggle = WorldCluster::part<avatar::PlayerControllerNet>(*ctx[0], *ctx[0])->controls().togglePet.lock();
  ASSERT_TRUE(toggle);
  toggle->setIsOn(!toggle->isOn());  // the toggle's value is not read: every change flips the pet
  cluster.run(0.5);
  for (auto* c : ctx) {
    // The first argument is the client that is looking, the second the player whose avatar is
    // looked at. Here that is Alice's pet as each client shows it.
    auto* p = WorldCluster::part<avatar::AvatarPets>(*c, *ctx[0]);
    ASSERT_TRUE(p && p->shownPet()) << c->nickname();
    EXPECT_FALSE(p->shownPet()->flying()) << c->nickname();
    EXPECT_EQ(p->shownPet()->shownLook(), "pets/PET01") << c->nickname();
  }
  // The selection screen picks the bird, a flying pet, while the cat is out.
  pets->ChangePetAnim(3, true);
  cluster.run(0.5);
  // Carol joins with the bird already out, so she has to learn of it from the room's state and not
  // from seeing the switch.
  auto& carol = lateJoiner();
  for (auto* c : ctx) {
    auto* p = WorldCluster::part<avatar::AvatarPets>(*c, *ctx[0]);
    ASSERT_TRUE(p && p->shownPet()) << c->nickname();
    EXPECT_TRUE(p->shownPet()->flying()) << c->nickname();
    // Pet indices count from 0 and look names from 1, so index 3 shows as PET04.
    EXPECT_EQ(p->shownPet()->shownLook(), "pets/PET04") << c->nickname();
    // The ground pet is switched off and not removed, which is why it can still be asked for here.
    EXPECT_FALSE(p->groundPet()->gameObject().activeSelf()) << c->nickname();
    EXPECT_EQ(p->petIndex(), 3) << c->nickname();
  }
  (void)carol;
  // Two quick changes: a hide, then a show.
  toggle->setIsOn(!toggle->isOn());
  // A single frame is enough for the owner's own client to hide the pet; the second change follows
  // before the others have had long to catch up.
  cluster.frame();
  EXPECT_EQ(pets->shownPet(), nullptr);
  toggle->setIsOn(!toggle->isOn());
  cluster.run(0.5);
  for (auto* c : ctx) EXPECT_NE(WorldCluster::part<avatar::AvatarPets>(*c, *ctx[0])->shownPet(), nullptr);
}

TEST_F(TwoPlayers, APetFollowsItsOwnerRunsWhileItMovesAndNeverComesCloserThanOneUnit) {
  auto* pets = WorldCluster::part<avatar::AvatarPets>(*ctx[0], *ctx[0]);
  pets->EnablePet();
  cluster.run(0.5);
  const Vec3 from = WorldCluster::avatarOf(*ctx[0], *ctx[0])->position();
  // A jump of twelve units leaves the pet far enough behind that it has to run to catch up.
  WorldCluster::put(*ctx[0], from + Vec3{12, 0, 0});
  float nearest = 1e9f;
  bool ran = false;
  for (int i = 0; i < 180; ++i) {
    cluster.frame();
    auto* pet = pets->shownPet();
    ASSERT_NE(pet, nullptr);
    auto* follow = pet->gameObject().getComponent<avatar::AIFollow>();
    // Distance is measured in the plane to the point the pet steers for, not to the avatar itself.
    // The minimum over all 180 frames shows a pet that came too close even for one frame.
    nearest = std::min(nearest, (pet->gameObject().position().xy() - follow->targetPoint().xy()).length());
    // Once true it stays true, so running in any one frame is enough.
    ran = ran || pet->playRunAnim();
  }
  EXPECT_TRUE(ran);
  // The small allowance covers float rounding. Together with the next check it pins the closest
  // approach to the stop distance: no nearer, and at most 0.05 short of it.
  EXPECT_GE(nearest, avatar::kPetStopDistance - 1e-3f);
  EXPECT_LE(nearest, avatar::kPetStopDistance + 0.05f) << "it caught up";
  // The copy on Bob's client follows the owner's copy there, on its own.
  auto* bobsCopy = WorldCluster::part<avatar::AvatarPets>(*ctx[1], *ctx[0])->shownPet();
  ASSERT_NE(bobsCopy, nullptr);
  // A looser bound than the one above, because this measures to the avatar's position and not to
  // the pet's target point.
  EXPECT_LT((bobsCopy->gameObject().position() - WorldCluster::avatarOf(*ctx[1], *ctx[0])->position()).length(), 2.f);
  cluster.run(1);
  EXPECT_FALSE(pets->shownPet()->playRunAnim()) << "at rest near its owner";
}

// --- blackboard -------------------------------------------------------------------------------------------

BlackboardManager* board(client::ClientContext& c) { return c.world().findComponent<BlackboardManager>(); }

// Types into the panel's field and sends as a player would, so the sender's own checks apply. A
// test that wants to get past them makes the network call itself.
void write(client::ClientContext& c, const std::string& text) {
  auto* input = c.world().ui().find(std::string(kBlackboardPanelPath) + "/InputChat");
  ASSERT_NE(input, nullptr);
  input->setInputText(text);
  board(c)->SendChat();
}

TEST_F(TwoPlayers, TheFourthMessageWipesTheBoardAndALateJoinerSeesTheWholeHistory) {
  ASSERT_TRUE(board(*ctx[0]) && board(*ctx[1]));
  // A little apart: the sender shows its own line at once, the others as it arrives.
  for (auto [c, text] : {std::pair{ctx[0], "one"}, {ctx[1], "two"}, {ctx[0], "three"}}) {
    write(*c, text);
    cluster.run(0.3);
  }
  // Three lines fill the board, and the index stands one past the last of them. The next line has
  // nowhere to go and wipes the board.
  EXPECT_EQ(board(*ctx[1])->board().currentIndex(), 3);
  write(*ctx[1], "four");
  cluster.run(0.5);
  auto& carol = lateJoiner();
  for (auto* c : ctx) {
    const auto& b = board(*c)->board();
    ASSERT_EQ(b.history().size(), 4u) << c->nickname();
    EXPECT_EQ(b.history()[1], (comms::BlackboardRow{"BOB", "two"})) << c->nickname();
    EXPECT_EQ(b.line(0), (comms::BlackboardRow{"BOB", "four"})) << c->nickname();
    EXPECT_TRUE(b.lineShown(0));
    EXPECT_FALSE(b.lineShown(1) || b.lineShown(2)) << c->nickname();
    EXPECT_EQ(b.currentIndex(), 1) << c->nickname();
  }
  (void)carol;
}

// Written in the same frame, each sender's own line is shown before the other's arrives: every client, the
// late joiner too, still ends with one order of history and board.
TEST_F(TwoPlayers, LinesWrittenAtTheSameInstantShowInOneOrderOnEveryClient) {
  ASSERT_TRUE(board(*ctx[0]) && board(*ctx[1]));
  for (const char* round : {"a", "b", "c", "d", "e"}) {
    write(*ctx[0], std::string("alice ") + round);
    write(*ctx[1], std::string("bob ") + round);
    // Short enough that rounds follow closely on each other, so lines from both senders keep
    // crossing.
    cluster.run(0.05);
  }
  cluster.run(0.5);
  lateJoiner();
  const auto& first = board(*ctx[0])->board();
  // Five rounds by two writers. The count is asserted first because back() is called on this
  // history below.
  ASSERT_EQ(first.history().size(), 10u);
  for (auto* c : ctx) {
    const auto& b = board(*c)->board();
    EXPECT_EQ(b.history(), first.history()) << c->nickname();
    EXPECT_EQ(b.currentIndex(), 1) << c->nickname();
    EXPECT_EQ(b.line(0), first.history().back()) << c->nickname() << ": the tenth line stands alone";
    EXPECT_FALSE(b.lineShown(1)) << c->nickname();
  }
}

// The board in the map is what the sorted history leaves on it, whatever order the lines arrived in.
TEST(BlackboardOrder, ABoardFedOutOfOrderEndsLikeOneFedInOrder) {
  // Each entry is a time and an actor. Two share the time 1 and differ by actor alone, which tests
  // the tie. In order they are 0.5/3, 1/1, 1/2, 1.5/1, 2/1.
  const std::vector<comms::ChatOrder> places = {{1.f, 2}, {1.f, 1}, {0.5f, 3}, {2.f, 1}, {1.5f, 1}};
  auto text = [](comms::ChatOrder o) { return std::to_string(o.sentAt) + "/" + std::to_string(o.actor); };
  for (std::size_t n = 1; n <= places.size(); ++n) {
    std::vector<comms::ChatOrder> some(places.begin(), places.begin() + static_cast<long>(n));
    comms::BlackboardBoard arrived, sorted;
    for (auto o : some) arrived.add("p", text(o), o);
    std::sort(some.begin(), some.end());
    int wipes = 0;
    // Wipes are counted on the board fed in order, where the fourth line causes the one wipe and a
    // fifth just follows it.
    for (auto o : some) wipes += sorted.add("p", text(o), o) == comms::BoardWrite::Wiped;
    EXPECT_EQ(arrived.history(), sorted.history()) << n;
    EXPECT_EQ(arrived.currentIndex(), sorted.currentIndex()) << n;
    EXPECT_EQ(wipes, n >= 4 ? 1 : 0) << n;
    for (int i = 0; i < comms::kBoardLines; ++i) {
      EXPECT_EQ(arrived.lineShown(i), sorted.lineShown(i)) << n << " line " << i;
      EXPECT_EQ(arrived.line(i), sorted.line(i)) << n << " line " << i;
    }
  }
  comms::BlackboardBoard board;
  board.add("late", "second", {2.f, 1});
  board.add("early", "first", {1.f, 9});
  // The earlier time goes first although its actor number is higher, so time is compared before
  // actor.
  EXPECT_EQ(board.history().front().chatText, "first");
}

TEST_F(TwoPlayers, AnEmptyMessageIsRefusedAndASpacesOneIsSent) {
  write(*ctx[0], "");
  cluster.run(0.2);
  EXPECT_TRUE(board(*ctx[1])->board().history().empty());
  const auto& notices = net::notifications(*ctx[0]).history;
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().text, ctx[0]->text().text(ui::TextKeys::kTYPESOMETHING));
  write(*ctx[0], "   ");
  cluster.run(0.2);
  // Spaces count as text: only a message with nothing in it is refused.
  EXPECT_EQ(board(*ctx[1])->board().history().size(), 1u);
}

TEST_F(TwoPlayers, MessagesShowAsWrittenWithoutMarkupCutToLengthAndNoMoreThanSixLinesAMinute) {
  // Sent as a forged call, past the sender's own checks: the receiving clients apply them again.
  auto* view = board(*ctx[0])->gameObject().getComponent<client::NetView>();
  const auto now = static_cast<float>(ctx[0]->net().serverTime());
  ASSERT_TRUE(view->rpc(calls::kCreateChat, net::RpcTarget::AllBuffered, std::string("NOT ALICE"),
                        std::string("<color=#FF0000>red</color>") + std::string(200, 'x'), now));
  // A stamp far from the server's time would jump the queue or dodge the count: every client drops it.
  ASSERT_TRUE(view->rpc(calls::kCreateChat, net::RpcTarget::AllBuffered, std::string("ALICE"),
                        std::string("from the past"), now - 3600.f));
  cluster.run(0.3);
  const auto& row = board(*ctx[1])->board().history().back();
  EXPECT_EQ(row.playerName, "ALICE") << "the sending player's own name";
  EXPECT_EQ(row.chatText.find('<'), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the replaced bracket. The literal is split after the escape because the c of color
  // is a hex digit and would be read as part of it.
  EXPECT_EQ(row.chatText.rfind("\xE2\x80\xB9"
                               "color=#FF0000>red",
                               0),
            0u)
      << row.chatText;
  // The limit counts characters but size() counts bytes. Each of the two opening brackets becomes
  // a three-byte character, two bytes more than before, which makes the 4.
  EXPECT_LE(row.chatText.size(), comms::kMaxChatCharacters + 4);
  for (int i = 0; i < 8; ++i) write(*ctx[1], "spam " + std::to_string(i));
  cluster.run(0.3);
  // The 1 is Alice's forged line, the one from the past having been dropped. Of Bob's eight only
  // the allowed number arrive, and his own board has to agree.
  EXPECT_EQ(board(*ctx[0])->board().history().size(), 1u + comms::kMaxLinesPerMinute);
  EXPECT_EQ(board(*ctx[1])->board().history().size(), 1u + comms::kMaxLinesPerMinute);
  // Just over a minute, so that all of Bob's earlier lines have left the count.
  cluster.run(61);
  write(*ctx[1], "later");
  cluster.run(0.3);
  EXPECT_EQ(board(*ctx[0])->board().history().back().chatText, "later") << "a minute later it writes again";
}

TEST(BlackboardText, InertTextKeepsCharactersWholeMasksWordsAndDropsControls) {
  // The limit is in characters: h and the accented e make two, though they take three bytes.
  // Cutting by bytes would split the second one.
  EXPECT_EQ(comms::inertChatText("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(comms::inertChatText("a\nb\tc", 10), "a b c");
  // Only the opening bracket is replaced, which is enough to stop a tag from starting; the closing
  // one stays as written.
  EXPECT_EQ(comms::inertChatText("<b>x</b>", 10),
            "\xE2\x80\xB9"
            "b>x\xE2\x80\xB9/b>");
  // The mask keeps the word's length, ignores case and leaves the punctuation beside it.
  EXPECT_EQ(comms::maskWords("Darn it, DARN", {"darn"}), "**** it, ****");
  comms::ChatRateLimit limit(2);
  EXPECT_TRUE(limit.allow("1", 0));
  EXPECT_TRUE(limit.allow("1", 10));
  EXPECT_FALSE(limit.allow("1", 59));
  EXPECT_TRUE(limit.allow("2", 59)) << "each sender has its own share";
  // At 60.5 the line from second 0 is more than a minute old, which frees one of the two places.
  // The refused try at 59 does not hold it back.
  EXPECT_TRUE(limit.allow("1", 60.5));
}

TEST_F(TwoPlayers, TheMatchStartClosesTheBlackboardPanel) {
  board(*ctx[0])->ShowBlackboardUI();
  EXPECT_TRUE(board(*ctx[0])->panelOpen());
  ASSERT_TRUE(cluster.start(*ctx[0]));
  // Read straight after start with no further run, so the panel has to be closed by the time the
  // match has begun.
  EXPECT_FALSE(board(*ctx[0])->panelOpen());
}

}  // namespace
}  // namespace kop::world
