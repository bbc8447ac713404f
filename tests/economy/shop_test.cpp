// The shop against the in-memory cloud: the balance check in each currency, what a purchase grants and
// charges (one write, so together or not at all), owned items, guests and the grid's states.
#include "economy/shop/shop.h"
#include "economy/rewards/notification_manager.h"
#include "economy_fixture.h"
#include "ui/preference_keys.h"

namespace kop::economy::test {
namespace {

// Each test seeds a cloud record, signs in or enters as a guest, and drives the shop's own
// methods: open, pick a tab and entry, ask to buy, then confirm. Buying is a two-step path, where
// the Buy or Press call opens the dialog and the Deduct call checks and charges. Results are
// compared in the cloud record, the client's cached data, the notices and the reward queue, with
// settle letting pending work finish before the record is read.
class ShopTest : public EconomyFixture {
 protected:
  static Shop& shop(Client& c) { return *c.ctx->controllers().get<Shop>(); }
  static json describe(Client& c) {
    json out;
    shop(c).describe(out);
    return out;
  }
  // A null list has no elements to iterate, so it counts as not containing the code.
  static bool has(const json& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
  }
};

// Where each purchase happens: the tab, sub-tab (or section) and entry, the currency and the keys it moves.
struct Purchase {
  const char* name;
  // The pet tab is never given a sub-tab, so sub has no effect in a row with tab 1.
  int tab, sub, index;
  bool goldbar;
  const char* code;
  const char* ownedKey;  // empty: a kesh pack
  int coin, diamond;     // the balances before
  // When false, the balances after must equal those before, and the row expects a notice in place
  // of a reward.
  bool affordable;
  int coinAfter, diamondAfter;
};

TEST_F(ShopTest, BuyingChecksTheBalanceThenGrantsAndChargesTogether) {
  // Prices: POL02 50 goldbar or 2,500 kesh; ROB01 is owned by default; PET02 60 goldbar or 3,000 kesh;
  // the emote Cool 800 kesh; PQC05 300 kesh; KESH_S 1,000 kesh for 10 goldbar.
  const std::vector<Purchase> cases = {
      {"character, kesh, exactly enough", 0, 0, 1, false, "POL02", "PoliceUnlockCharacters", 2500, 0, true, 0, 0},
      {"character, kesh, one short", 0, 0, 1, false, "POL02", "PoliceUnlockCharacters", 2499, 999, false, 2499, 999},
      {"character, goldbar, enough", 0, 0, 1, true, "POL02", "PoliceUnlockCharacters", 7, 60, true, 7, 10},
      {"character, goldbar, one short", 0, 0, 1, true, "POL02", "PoliceUnlockCharacters", 99999, 49, false, 99999, 49},
      {"pet, goldbar", 1, 0, 1, true, "PET02", "PetUnlockCharacters", 0, 60, true, 0, 0},
      {"emote, kesh", 2, 2, 4, false, "Cool", "EmoteUnlock", 850, 0, true, 50, 0},
      {"police phrase, kesh", 2, 0, 4, false, "PQC05", "PoliceQuickChat", 300, 0, true, 0, 0},
      {"police phrase, kesh, short", 2, 0, 4, false, "PQC05", "PoliceQuickChat", 299, 0, false, 299, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The row's position makes the address unique, so no purchase carries over to another row. The
    // subtraction works because k is a reference into the vector; a copy would break it.
    const std::string email = "buyer" + std::to_string(&k - cases.data()) + "@x.io";
    const auto id = seed(email, {{"Coin", k.coin}, {"Diamond", k.diamond}});
    auto& c = signIn(email);
    auto& s = shop(c);
    s.Open();
    s.ChangeTab(k.tab);
    if (k.tab != 1) s.ChangeSubTab(k.sub);
    // Characters and pets are selected first and bought from the preview, while the other tabs
    // take the entry's index directly in the press.
    if (k.tab <= 1) {
      s.ChangeCharacter(k.index);
      k.goldbar ? s.BuyViaGoldbar() : s.BuyViaKesh();
    } else {
      k.goldbar ? s.PressGoldbar(k.index) : s.PressKesh(k.index);
    }
    // The dialog opens even for rows that cannot pay, since the balance is checked on
    // confirmation.
    ASSERT_TRUE(describe(c)["confirmOpen"]);
    const auto before = c.notices().size();
    k.goldbar ? s.DeductGoldbar() : s.DeductKesh();
    settle();
    const json r = record(id);
    // Only the chosen currency moves: POL02 for goldbar takes 60 to 10 and leaves 7 kesh alone. In
    // the row with 2499 kesh, the 999 goldbar do not make up for the missing 1.
    EXPECT_EQ(r["Coin"], k.coinAfter);
    EXPECT_EQ(r["Diamond"], k.diamondAfter);
    // The record is const, and nlohmann's const lookup requires the key to exist, so each ownedKey
    // must name a field the record really has.
    EXPECT_EQ(has(r[k.ownedKey], k.code), k.affordable);
    EXPECT_EQ(describe(c)["confirmOpen"], !k.affordable) << "the dialog closes after a purchase only";
    auto& rewards = notificationManager(*c.ctx);
    if (k.affordable) {
      ASSERT_EQ(rewards.itemToDisplay.size(), 1u);
      EXPECT_EQ(rewards.itemToDisplay[0].itemCode, k.code);
      EXPECT_TRUE(rewards.panelShown());
      EXPECT_EQ(c.notices().size(), before);
      EXPECT_EQ(c.data().coin, k.coinAfter) << "the cache shows the change at once";
    } else {
      ASSERT_EQ(c.notices().size(), before + 1);
      EXPECT_EQ(c.notices().back(),
                c.text(k.goldbar ? ui::TextKeys::kNOTENOUGHGOLDBAR : ui::TextKeys::kNOTENOUGHKUPANG));
      EXPECT_FALSE(rewards.panelShown());
    }
    // Stops this row's client before the next row signs in with another account.
    harness.stop(c.ctx->world().name());
  }
}

TEST_F(ShopTest, AKeshPackBoughtWithGoldbarAddsKeshAndItsLifetimeTotal) {
  const auto id = seed("pack@x.io", {{"Coin", 10}, {"Diamond", 30}, {"TotalCollectedCoin", 10}});
  auto& c = signIn("pack@x.io");
  auto& s = shop(c);
  s.Open();
  s.ChangeTab(3);
  s.ChangeSubTab(1);
  s.PressGoldbar(0);
  EXPECT_EQ(describe(c)["confirm"]["name"], "Pocket of Kesh") << "a pack shows its description";
  s.DeductGoldbar();
  settle();
  const json r = record(id);
  // The pack costs 10 goldbar, so 30 becomes 20, and its 1,000 kesh goes onto both the balance and
  // the lifetime total, each 10 before.
  EXPECT_EQ(r["Diamond"], 20);
  EXPECT_EQ(r["Coin"], 1010);
  EXPECT_EQ(r["TotalCollectedCoin"], 1010);
  EXPECT_EQ(notificationManager(*c.ctx).itemToDisplay,
            (std::vector{ItemReceivedDetails::amount(ItemType::KESH, 1000, "KESH_S")}));
}

TEST_F(ShopTest, AGrantThatWouldOverflowTheBalanceIsRefusedWhole) {
  // The balance has room for 647 more before the 32-bit limit of 2147483647, so 1,000 does not
  // fit. The 30 goldbar cover the price of 10, which leaves the overflow as the reason for
  // refusal.
  const auto id = seed("full@x.io", {{"Coin", 2147483000}, {"Diamond", 30}});
  auto& c = signIn("full@x.io");
  auto& s = shop(c);
  s.Open();
  s.ChangeTab(3);
  s.ChangeSubTab(1);
  s.PressGoldbar(0);  // 1,000 kesh would pass the largest balance
  s.DeductGoldbar();
  settle();
  EXPECT_EQ(record(id)["Diamond"], 30);
  EXPECT_EQ(record(id)["Coin"], 2147483000);
  EXPECT_EQ(c.notices().back(), c.text(ui::TextKeys::kPURCHASEDFAILED));
  EXPECT_FALSE(notificationManager(*c.ctx).panelShown());
  EXPECT_TRUE(notificationManager(*c.ctx).itemToDisplay.empty());
}

TEST_F(ShopTest, AnOwnedItemIsNotSoldAgain) {
  // 5000 kesh is plenty, so a refusal here cannot come from the balance check.
  const auto id = seed("owner@x.io", {{"Coin", 5000}});
  auto& c = signIn("owner@x.io");
  auto& s = shop(c);
  s.Open();
  s.ChangeCharacter(0);  // POL01, a default character
  s.BuyViaKesh();
  s.DeductKesh();
  settle();
  EXPECT_EQ(record(id)["Coin"], 5000);
  EXPECT_TRUE(notificationManager(*c.ctx).itemToDisplay.empty());
}

TEST_F(ShopTest, WhenTheWriteIsLostNeitherTheItemNorTheChargeLands) {
  const auto id = seed("cut@x.io", {{"Coin", 3000}});
  auto& c = signIn("cut@x.io");
  auto& s = shop(c);
  s.Open();
  s.ChangeCharacter(1);
  s.BuyViaKesh();
  // The connection drops after the dialog opens and before the confirmation, so the purchase's
  // write is what gets lost. Settling while still offline lets the attempt end before the
  // connection returns.
  backend.setOffline(true);
  s.DeductKesh();
  settle();
  backend.setOffline(false);
  const json r = record(id);
  EXPECT_EQ(r["Coin"], 3000);
  EXPECT_FALSE(has(r["PoliceUnlockCharacters"], "POL02"));
  // The cache is compared after a reload, because until then it may differ from the cloud.
  c.login().RefreshData();
  settle();
  EXPECT_EQ(c.data().coin, 3000) << "the next reload shows what the cloud holds";
  EXPECT_FALSE(c.data().ownsCharacter(true, "POL02"));
}

TEST_F(ShopTest, TheGridShowsLocksDisabledEntriesAndLimitedOnes) {
  seed("grid@x.io", {{"Coin", 0}});
  auto& c = signIn("grid@x.io");
  auto& s = shop(c);
  s.Open();
  s.ChangeSubTab(1);  // robbers: ROB01 owned, ROB02 unpriced, ROB03 disabled, ROB04 priced and not released
  const json grid = describe(c)["grid"];
  ASSERT_GE(grid.size(), 3u);
  EXPECT_FALSE(grid[0]["locked"]);
  EXPECT_FALSE(grid[1]["locked"]) << "no price, no lock";
  EXPECT_FALSE(grid[2]["locked"]) << "a disabled entry shows no lock";
  s.ChangeCharacter(2);
  EXPECT_EQ(describe(c)["skinName"], "???");

  // A limited pet is hidden until the event switch is on.
  s.ChangeTab(1);
  EXPECT_FALSE(describe(c)["grid"][2]["visible"]);
  c.world().prefs().setInt(ui::prefs::kEventHolloween, 1);
  // Choosing a section rebuilds the grid, which makes the changed switch visible to the next
  // description.
  s.ChangeRoleSection(2);
  EXPECT_TRUE(describe(c)["grid"][2]["visible"]);
}

TEST_F(ShopTest, AGuestBrowsesWithoutPricesAndCannotBuy) {
  // No record is seeded and no account signs in; the run after GuestLogin gives the login time to
  // finish.
  auto& c = harness.add("guest", harness.fake(backend));
  c.login().GuestLogin();
  harness.run(1.5);
  auto& s = shop(c);
  s.Open();
  EXPECT_FALSE(c.shown(std::string(kShopPanel) + "/PageChats/BtnCustomizeQuickchat"));
  EXPECT_FALSE(c.shown(std::string(kShopPanel) + "/PageChats/BtnCustomizeEmote"));
  s.ChangeCharacter(1);  // POL02, not a guest's
  EXPECT_FALSE(c.shown(std::string(kShopPanel) + "/PageCharacters/Preview/BtnKesh"));
  EXPECT_FALSE(c.shown(std::string(kShopPanel) + "/PageCharacters/Preview/BtnGoldbar"));
  EXPECT_TRUE(c.shown(std::string(kShopPanel) + "/PageCharacters/Preview/PurchasedText"));
  EXPECT_EQ(c.ui(std::string(kShopPanel) + "/PageCharacters/Preview/PurchasedText")->text,
            c.text(ui::TextKeys::kSHOPPLZLINK));
  EXPECT_TRUE(describe(c)["grid"][1]["locked"]) << "a guest sees the lock on what could be bought";
  // The buttons are hidden, so the methods are called directly: the refusal must hold in the shop
  // itself and not just in what it displays.
  s.BuyViaKesh();
  s.DeductKesh();
  EXPECT_TRUE(notificationManager(*c.ctx).itemToDisplay.empty());
  EXPECT_FALSE(c.data().ownsCharacter(true, "POL02"));
}

}  // namespace
}  // namespace kop::economy::test
