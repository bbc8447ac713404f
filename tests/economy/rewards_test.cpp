// The reward queue and the items-received panel: one card per record in queue order, the pictures and counts
// each kind gets, and what the queue and the panel do between producers.
#include "account/account_fixture.h"
#include "economy/rewards/notification_manager.h"

namespace kop::economy::test {
namespace {

using account::test::AccountHarness;
using account::test::Client;
using nlohmann::json;

// Producers push records into the notification manager's queue, and showing the panel builds cards
// from that queue without emptying it. The tests read the cards back through the manager's
// description. Each test gets its own backend and harness; the backend is declared first so that
// it outlives the harness whose clients are built on it.
class RewardsTest : public ::testing::Test {
 protected:
  Client& menuClient() { return harness.add("r", harness.fake(backend)); }
  static json cards(Client& c) {
    json out;
    notificationManager(*c.ctx).describe(out);
    return out["cards"];
  }
  kop::test::FakeCloudBackend backend;
  AccountHarness harness{"rewards"};
};

TEST_F(RewardsTest, EachRecordMakesItsCardInQueueOrder) {
  using R = ItemReceivedDetails;
  struct Case {
    const char* name;
    std::vector<R> records;
    json cards;  // [picture, count]; an empty count is a hidden label
  };
  // json::array is spelled out because a braced list of pairs that start with a string would
  // otherwise become a JSON object, and the comparison with the collected pairs would fail.
  const std::vector<Case> cases = {
      {"kesh pack", {R::amount(ItemType::KESH, 5000, "KESH_M")}, json::array({{"ui/currency_kesh", "5000"}})},
      {"bundle of two characters and goldbar",
       {R::item(ItemType::POLICECHAR, "POL02"), R::item(ItemType::ROBBERCHAR, "ROB01"), R::amount(ItemType::GOLD, 100)},
       json::array({{"characters/POL02_head", ""}, {"characters/ROB01_head", ""}, {"ui/currency_goldbar", "100"}})},
      {"pet, phrase, emote",
       {R::item(ItemType::PETCHAR, "PET02"), R::item(ItemType::QUICKCHAT, "PQC01"), R::item(ItemType::EMOTE, "Cool")},
       json::array({{"pets/PET02_head", ""}, {"ui/quickchat_bubble", "1"}, {"emotes/Cool", "1"}})},
      {"diamond records make no card",
       {R::amount(ItemType::DIAMOND, 7), R::amount(ItemType::GOLD, 1)},
       json::array({{"ui/currency_goldbar", "1"}})},
      {"an unknown code keeps the template's picture",
       {R::item(ItemType::POLICECHAR, "NOPE")},
       json::array({{"", ""}})},
  };
  auto& c = menuClient();
  auto& rewards = notificationManager(*c.ctx);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The cases share one client and showing leaves the queue filled, so without this clear the
    // records of earlier cases would show up as extra cards.
    rewards.ClearItemToDIsplay();
    for (const auto& r : k.records) rewards.push(r);
    ASSERT_TRUE(rewards.PopupItemReward());
    EXPECT_TRUE(rewards.panelShown());
    json got = json::array();
    for (const auto& card : cards(c)) got.push_back({card["picture"], card["count"]});
    EXPECT_EQ(got, k.cards);
    // The whole queue is compared, so the diamond record must still be in it although it made no
    // card.
    EXPECT_EQ(rewards.itemToDisplay, k.records) << "showing the panel leaves the queue for the next producer";
    // Closing here keeps the next case's panelShown check from passing on a panel left open by
    // this one.
    rewards.CloseItemReward();
  }
}

TEST_F(RewardsTest, ClearingEmptiesQueueAndPanelAndShowingAgainRebuildsTheCards) {
  auto& c = menuClient();
  auto& rewards = notificationManager(*c.ctx);
  rewards.push(ItemReceivedDetails::amount(ItemType::KESH, 10));
  ASSERT_TRUE(rewards.PopupItemReward());
  // The queue still holds its one record, so this call must replace the existing card; appending
  // would give two.
  ASSERT_TRUE(rewards.PopupItemReward());
  EXPECT_EQ(cards(c).size(), 1u) << "a second show does not double the cards";
  rewards.ClearItemToDIsplay();
  EXPECT_TRUE(rewards.itemToDisplay.empty());
  EXPECT_TRUE(cards(c).empty());
}

TEST_F(RewardsTest, WithoutThePanelNothingShowsAndTheQueueStays) {
  auto& c = menuClient();
  auto& rewards = notificationManager(*c.ctx);
  auto* panel = c.ui(kItemReceivedPanel);
  ASSERT_NE(panel, nullptr);
  panel->parent()->removeChild(*panel);  // as in a map scene
  rewards.push(ItemReceivedDetails::item(ItemType::EMOTE, "Laugh"));
  // The refusal is reported by the return value, and the record stays queued instead of being
  // lost.
  EXPECT_FALSE(rewards.PopupItemReward());
  EXPECT_EQ(rewards.itemToDisplay.size(), 1u);
}

TEST_F(RewardsTest, NoticesAndBoxesReachThePlayer) {
  auto& c = menuClient();
  auto& rewards = notificationManager(*c.ctx);
  rewards.PopupNotification("Not enough kesh!");
  rewards.PopupBoxNotification("Title", "Body");
  // A box is recorded as its title and body joined by a bar, in the same list as plain notices.
  EXPECT_EQ(c.notices(), (std::vector<std::string>{"Not enough kesh!", "Title|Body"}));
}

}  // namespace
}  // namespace kop::economy::test
