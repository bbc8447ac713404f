// The money screens of menu clients on the in-memory cloud and the virtual clock: the coin boost and its
// cooldown carried over a restart by the two preferences, the banner waiting for its placement, the piggy bank's claims
// and chest on a seeded draw, and guests refused everywhere.
#include <gtest/gtest.h>

#include "account/account_fixture.h"
#include "client/deployment_settings.h"
#include "economy/bundles/item_kinds.h"
#include "economy/money/chiky_bank.h"
#include "economy/money/money_services.h"
#include "ui/preference_keys.h"

namespace kop::money::test {
namespace {

using account::test::Client;
using nlohmann::json;

constexpr const char* kPassword = "money-pass-1";

class MoneyMenu : public ::testing::Test {
 protected:
  // What the player's birth date, Start press and chosen nickname do: the pages over the main menu go (the
  // banner shows only on an uncovered menu).
  void uncoverMenu(Client& c) {
    for (const char* page : {"CanvasRoot/SafeAreaUI/P_SignIn/P_BirthDate", "CanvasRoot/SafeAreaUI/P_SignIn/OrangeBG",
                             "CanvasRoot/SafeAreaUI/P_SignIn/StartMenu", "CanvasRoot/SafeAreaUI/P_MainMenu/NameForm"})
      if (auto* n = c.ui(page)) n->setVisible(false);
    harness.run(0.6);
  }
  Client& start(const std::string& name, const json& record = json::object(), bool guest = false) {
    auto& c = harness.add(name, harness.fake(backend), [this](client::ClientContext& ctx) {
      ctx.settings().setValue("advertGameId", "local-adverts");
      ctx.settings().setValue("piggyBankSeed", "11");
      moneyServices(ctx).wallClock = [this] { return clock; };
    });
    if (guest) {
      c.login().GuestLogin();
      harness.run(1.5);
      return c;
    }
    if (!created_) {
      account::EmbeddedCloud raw(backend);
      raw.createUser("ann@example.com", kPassword, "", [&](const auto& r) { id_ = r.value().id; });
      raw.poll();
      raw.writeKey(id_, "PoliceUnlockCharacters", json::array({"POL01"}), [](const auto&) {});
      for (const auto& [k, v] : record.items()) raw.writeKey(id_, k, v, [](const auto&) {});
      raw.poll();
      created_ = true;
    }
    // A restart signs in by itself with the remembered credential.
    if (!harness.until([&] { return !c.data().userID.empty(); }, 3))
      c.login().CloudLogin("ann@example.com", kPassword, "Email");
    EXPECT_TRUE(harness.until([&] { return !c.data().userID.empty() && !c.data().policeUnlockChars.empty(); }));
    harness.run(1.5);
    return c;
  }
  json controller(Client& c, const char* name) { return c.ctx->controllers().describeAll()[name]; }
  // Moves the wall clock, then lets a few frames see it.
  void pass(double seconds) {
    clock += static_cast<economy::Ticks>(seconds * economy::kTicksPerSecond);
    harness.run(0.1);
  }

  kop::test::FakeCloudBackend backend;
  account::test::AccountHarness harness{"moneymenu"};
  economy::Ticks clock = 638'000'000'000'000'000ULL;
  std::string id_;
  bool created_ = false;
};

TEST_F(MoneyMenu, BoostRunsTwoMinutesAndTheAdvertReturnsAfterThreeAlsoOverARestart) {
  auto& c = start("ann");
  EXPECT_TRUE(controller(c, "AdsManager")["buttonEnabled"]) << "never boosted: ready at once";
  EXPECT_EQ(c.ui("CanvasRoot/SafeAreaUI/P_MainMenu/MainGroup/EXPBOOST/Icon_ExpBoost/Image/BoostCooldownText")->text,
            "<color=yellow>" + c.text(ui::TextKeys::kAVAILABLE) + "</color>")
      << "the label beside the button says it is ready";
  c.op("AdsManager.SetNextAdvertResult", {"skipped"});
  c.op("CoinBoost.WatchAdvert");
  harness.run(0.1);
  EXPECT_EQ(controller(c, "AdsManager")["lastAdvertResult"], "skipped");
  EXPECT_EQ(c.ctx->world().prefs().getInt(ui::prefs::kInBoostMode), 0) << "a skipped advert grants nothing";

  c.op("CoinBoost.WatchAdvert");
  harness.run(0.1);
  EXPECT_EQ(c.ctx->world().prefs().getInt(ui::prefs::kInBoostMode), 1);
  EXPECT_FALSE(controller(c, "AdsManager")["buttonEnabled"]);
  pass(85);
  EXPECT_EQ(controller(c, "AdsManager")["cooldownText"], "0:01:35");
  harness.stop("ann");

  auto& again = start("ann");
  EXPECT_TRUE(controller(again, "AdsManager")["inBoostMode"]) << "the boost carries over the restart";
  EXPECT_FALSE(controller(again, "AdsManager")["buttonEnabled"]);
  pass(36);  // 121 s after the advert
  EXPECT_EQ(again.ctx->world().prefs().getInt(ui::prefs::kInBoostMode), 0);
  EXPECT_TRUE(again.logged("Boost Duration Ends"));
  EXPECT_FALSE(controller(again, "AdsManager")["buttonEnabled"]) << "cooling down until 180 s";
  pass(58.9);
  EXPECT_FALSE(controller(again, "AdsManager")["buttonEnabled"]);
  pass(0.2);
  EXPECT_TRUE(controller(again, "AdsManager")["buttonEnabled"]);
  EXPECT_TRUE(controller(again, "AdsManager")["boostAvailable"]);
}

// A banner whose placement cannot be shown yet is asked for again every half second, not every frame, and
// one hidden while it waits stays hidden.
TEST_F(MoneyMenu, BannerWaitsForItsPlacementCheckingEveryHalfSecond) {
  auto& c = start("ann");
  uncoverMenu(c);
  const char* banner = "CanvasRoot/SafeAreaUI/P_Banner";
  auto ads = [&] { return controller(c, "AdsManager"); };
  ASSERT_TRUE(ads()["bannerReady"]);
  EXPECT_TRUE(ads()["bannerShown"]) << "the main menu is open";

  c.op("AdsManager.HideBanner");
  c.op("AdsManager.SetAdvertFill", {"off"});
  c.op("AdsManager.EnableBanner");
  EXPECT_TRUE(ads()["bannerWaiting"]);
  harness.run(1.25);  // asked at 0, 0.5 and 1 s; next at 1.5 s
  EXPECT_FALSE(ads()["bannerShown"]);
  c.op("AdsManager.SetAdvertFill", {"on"});
  harness.run(0.1);
  EXPECT_FALSE(ads()["bannerShown"]) << "not asked again before the half second is up";
  EXPECT_FALSE(c.shown(banner));
  harness.run(0.3);
  EXPECT_TRUE(ads()["bannerShown"]);
  EXPECT_FALSE(ads()["bannerWaiting"]);
  EXPECT_TRUE(c.shown(banner));

  c.op("AdsManager.HideBanner");
  c.op("AdsManager.SetAdvertFill", {"off"});
  c.op("AdsManager.EnableBanner");
  c.op("AdsManager.HideBanner");
  c.op("AdsManager.SetAdvertFill", {"on"});
  harness.run(1.5);
  EXPECT_FALSE(ads()["bannerShown"]);
  EXPECT_FALSE(ads()["bannerWaiting"]);
  EXPECT_FALSE(c.shown(banner));
}

TEST_F(MoneyMenu, TheBannerStaysAwayWhileAPageLiesOverTheMenu) {
  auto& c = start("ann");
  uncoverMenu(c);
  auto ads = [&] { return controller(c, "AdsManager"); };
  ASSERT_TRUE(ads()["bannerShown"]);
  for (const char* cover : {"CanvasRoot/SafeAreaUI/P_MainMenu/NameForm", "CanvasRoot/SafeAreaUI/P_SignIn/OrangeBG"}) {
    SCOPED_TRACE(cover);
    c.ui(cover)->setVisible(true);
    harness.run(0.6);
    EXPECT_FALSE(ads()["bannerShown"]);
    EXPECT_FALSE(c.shown("CanvasRoot/SafeAreaUI/P_Banner"));
    c.ui(cover)->setVisible(false);
    harness.run(0.6);
    EXPECT_TRUE(ads()["bannerShown"]) << "back once the menu is uncovered";
  }
}

TEST_F(MoneyMenu, PiggyBankClaimsFiveSlotsThenTheChestStartsThemOver) {
  auto& c = start("ann", {{"IngameCoin", 600}, {"IngameClaimed", 0}});
  c.op("ChikyBank.Open");
  EXPECT_EQ(controller(c, "ChikyBank")["openSlot"], 5);
  for (int slot = 0; slot < 5; ++slot) {
    c.op("ChikyBank.MoneySlotClaim");
    harness.run(0.6);
    EXPECT_EQ(c.data().ingameClaimed, slot + 1);
  }
  harness.run(0.5);
  EXPECT_EQ(c.data().ingameCoin, 100);
  EXPECT_EQ(backend.record(id_).value()["IngameCoin"], 100) << "each claim reached the cloud";
  EXPECT_EQ(backend.record(id_).value()["IngameClaimed"], 5);
  EXPECT_TRUE(controller(c, "ChikyBank")["chestButton"]);
  c.op("ChikyBank.MoneySlotClaim");
  harness.run(0.6);
  EXPECT_EQ(c.data().ingameCoin, 100) << "no sixth slot";

  c.op("ChikyBank.ChestStandardSlotClaim");
  harness.run(0.6);
  EXPECT_EQ(c.data().ingameClaimed, 0);
  EXPECT_EQ(backend.record(id_).value()["IngameClaimed"], 0);
  EXPECT_FALSE(controller(c, "ChikyBank")["chestButton"]);
  // Every dealt card's item is released for purchase, in the cloud too.
  const json bank = controller(c, "ChikyBank");  // the loop below reads into it: it must outlive the loop
  for (const auto& card : bank["cards"])
    if (card["released"] == true) {
      json released = json::array();
      for (const char* key : {"UnlockBuyPolice", "UnlockBuyRobber", "UnlockBuyPet", "UnlockBuyPoliceQuickchat",
                              "UnlockBuyRobberQuickchat", "UnlockBuyEmote"})
        for (const auto& code : backend.record(id_).value().value(key, json::array())) released.push_back(code);
      EXPECT_NE(std::find(released.begin(), released.end(), card["code"]), released.end()) << card.dump();
    }
}

// A card names its item as the shop does: "Masked Sari" or a phrase's short text, never a catalog code.
TEST_F(MoneyMenu, PiggyBankCardsNameTheirItemsAsTheCatalogsDo) {
  auto& c = start("cara", {{"IngameCoin", 600}, {"IngameClaimed", 0}});
  c.op("ChikyBank.Open");
  int named = 0;
  for (int claim = 0; claim < 5; ++claim) {
    c.op("ChikyBank.MoneySlotClaim");
    harness.run(0.6);
    const json bank = controller(c, "ChikyBank");
    for (std::size_t i = 0; i < bank["cards"].size(); ++i) {
      const auto* name = c.ui("CanvasRoot/SafeAreaUI/P_ChikyBank/Cards/Card" + std::to_string(i) + "/Name");
      ASSERT_NE(name, nullptr);
      const std::string code = bank["cards"][i]["code"];
      const auto kind = economy::kindOfCode(c.ctx->catalogs(), code);
      ASSERT_TRUE(kind.has_value()) << code;
      if (*kind == economy::ItemKind::Emote) continue;  // an emote's code is its name
      EXPECT_NE(name->text, code);
      EXPECT_FALSE(name->text.empty()) << code;
      ++named;
    }
  }
  EXPECT_GT(named, 0) << "the seeded deals hold a character, pet or phrase";
}

TEST_F(MoneyMenu, GuestsAreRefused) {
  auto& c = start("guest", {}, true);
  ASSERT_TRUE(c.data().isGuest());
  c.data().ingameCoin = 500;  // whatever a guest's cache holds, nothing is claimed or written
  c.op("ChikyBank.Open");
  c.op("ChikyBank.MoneySlotClaim");
  c.op("RedeemCodeManager.RedeemPressed", {"ANYTHING"});
  c.op("SpecialOffersManager.Buy", {"0", "kesh"});
  c.op("IAPManager.BuyProduct", {"com.kopratu.game.goldbar_small"});
  harness.run(0.6);
  EXPECT_EQ(c.data().ingameCoin, 500);
  EXPECT_TRUE(controller(c, "ChikyBank")["cards"].empty());
  EXPECT_EQ(controller(c, "RedeemCodeManager")["lastResult"], "guest");
  EXPECT_FALSE(c.shown("CanvasRoot/SafeAreaUI/P_ChikyBank"));
  EXPECT_EQ(c.notices().back(), c.text(ui::TextKeys::kSHOPPLZLINK));
}

}  // namespace
}  // namespace kop::money::test
