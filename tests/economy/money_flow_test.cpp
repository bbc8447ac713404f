// The money screens of signed-in menu clients against the real cloud service on loopback (its store
// sandbox, receipt check and feed folder): goldbar credited once per paid receipt, a paid receipt kept
// through a stopped cloud and settled at the next start, feeds edited on disk picked up at the next start
// and a malformed feed replaced by the last good copy, redeem codes once per account, a bundle and a
// piggy-bank claim each stored as one change, and spending replayed after a credit adding to it.
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <httplib.h>

#include "account/account_fixture.h"
#include "client/deployment_settings.h"
#include "cloud/cloud_server.h"
#include "economy/money/chiky_bank.h"
#include "economy/money/iap_manager.h"
#include "economy/money/money_services.h"
#include "feeds/feed_folder.h"
#include "feeds/feed_routes.h"

namespace kop::money::test {
namespace {

namespace fs = std::filesystem;
using account::test::Client;
using nlohmann::json;

constexpr const char* kPassword = "money-pass-1";
constexpr const char* kOperator = "money-operator";
constexpr const char* kSmallGoldbar = "com.kopratu.game.goldbar_small";  // 50 goldbar

class MoneyOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "feeds");
    writeFeed("redeem_codes.json", R"([{"Name": "launch", "Code": "Launch1", "Kesh": 500, "PoliceChar": ["POL02"]}])");
    writeFeed("bundles.json", R"([{"Name": "Duo", "Enabled": true, "PoliceCharacters": ["POL01", "POL02"],
                                   "KupangAmount": 500, "UseKupangPrice": true, "KupangPrice": 300}])");
    startServer();
    harness.realTime = true;
  }
  void TearDown() override {
    harness.clients.clear();
    server_.reset();
    fs::remove_all(root_);
  }
  void startServer() {
    cloud::CloudServerConfig config;
    config.dataDir = root_ / "cloud";
    config.port = port_;
    config.settings.passwordHashStrength = cloud::PasswordHashStrength::Minimum;
    config.settings.storeProductsFile = std::string(KOP_CONTENT_DIR) + "/catalogs/currency_packs.json";
    config.settings.webShopCatalogFile = std::string(KOP_CONTENT_DIR) + "/webshop/catalog.json";
    config.settings.operatorToken = kOperator;
    config.extraRoutes = [this](cloud::HttpServer& http) { feeds::addFeedRoutes(http, folder_); };
    server_ = std::make_unique<cloud::CloudServer>(config);
    server_->start();
    port_ = server_->port();
  }
  void writeFeed(const std::string& name, const std::string& content) {
    std::ofstream(root_ / "feeds" / name, std::ios::trunc) << content;
    fs::last_write_time(root_ / "feeds" / name, fs::file_time_type::clock::now() + std::chrono::seconds(++edits_));
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  httplib::Client raw() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(5);
    return c;
  }
  // An account made on the service; returns its id.
  std::string account(const std::string& email) {
    auto r = raw().Post("/auth/signup", json{{"email", email}, {"password", kPassword}}.dump(), "application/json");
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
    if (!r) return {};
    const auto session = json::parse(r->body);
    const auto id = session["user"]["id"].get<std::string>();
    // The record a registration starts with; the first load repairs every other key from the defaults.
    auto put = raw().Put(("/db/Users/" + id + "/PoliceUnlockCharacters").c_str(),
                         {{"Authorization", "Bearer " + session["accessToken"].get<std::string>()}}, R"(["POL01"])",
                         "application/json");
    EXPECT_TRUE(put && put->status == 204);
    return id;
  }
  // A client of `name` (the same name again: a restart on the same home) signed in as `email`.
  Client& signedIn(const std::string& name, const std::string& email) {
    account::AccountSettings s;
    s.cloudUrl = base();
    s.credentialStore = "file";
    const std::string feeds = base() + "/feeds";
    auto& c = harness.add(name, account::test::AccountHarness::ServicesFactory([s](client::ClientContext& ctx) {
                            return account::makeAccountServices(ctx, s);
                          }),
                          [feeds, extra = settings_](client::ClientContext& ctx) {
                            ctx.settings().setValue("feedsUrl", feeds);
                            for (const auto& [k, v] : extra) ctx.settings().setValue(k, v);
                            // Every start signs in by hand: no remembered sign-in racing it.
                            std::filesystem::remove(fs::path(ctx.homeDir()) / "credential");
                          });
    // A start's own check of the remembered sign-in can still be running and sign a very early hand sign-in
    // out again ("A password is required"); a player could not type that fast, the test can: it signs in again.
    const auto signedInNow = [&] { return !c.data().userID.empty() && !c.data().policeUnlockChars.empty(); };
    for (int attempt = 0; attempt < 3 && !signedInNow(); ++attempt) {
      c.login().CloudLogin(email, kPassword, "Email");
      harness.until(signedInNow, 8);
    }
    EXPECT_TRUE(signedInNow());
    EXPECT_TRUE(waitFor([&] { return services(c)["redeemCodesSource"] != "None"; })) << services(c).dump();
    return c;
  }
  // Real HTTP on loopback: allow up to 10 s of wall time (the harness's cap) rather than 20 s of game time.
  bool waitFor(const std::function<bool()>& done) { return harness.until(done, 3600); }
  json controller(Client& c, const char* name) { return c.ctx->controllers().describeAll()[name]; }
  json services(Client& c) { return controller(c, "MoneyServices"); }
  // A receipt straight from the store sandbox, as a store would hand it to the game.
  std::string receiptFor(const std::string& accountId) {
    auto r = raw().Post("/store/purchases", json{{"productId", kSmallGoldbar}, {"accountId", accountId}}.dump(),
                        "application/json");
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
    return r ? json::parse(r->body)["receipt"].get<std::string>() : std::string();
  }

  fs::path root_ = fs::temp_directory_path() / ("kop_money_" + std::to_string(::getpid()));
  feeds::FeedFolder folder_{root_ / "feeds", 1 << 16};
  std::unique_ptr<cloud::CloudServer> server_;
  int port_ = 0;
  int edits_ = 0;
  std::vector<std::pair<std::string, std::string>> settings_;  // deployment settings of the next client
  account::test::AccountHarness harness{"money"};
};

TEST_F(MoneyOnServer, PurchaseThroughTheStoreCreditsGoldbarOnceAfterVerification) {
  account("buyer@example.com");
  auto& c = signedIn("buyer", "buyer@example.com");
  ASSERT_TRUE(waitFor([&] { return !c.ctx->controllers().get<IAPManager>()->priceText(kSmallGoldbar).empty(); }));
  EXPECT_EQ(c.ctx->controllers().get<IAPManager>()->priceText(kSmallGoldbar), "USD 0.99");

  for (const char* outcome : {"cancel", "fail"}) {
    c.op("IAPManager.SetStoreOutcome", {outcome});
    c.op("IAPManager.BuyProduct", {kSmallGoldbar});
    ASSERT_TRUE(waitFor([&] { return controller(c, "IAPManager")["busy"] == false; }));
    EXPECT_EQ(controller(c, "IAPManager")["lastStatus"], outcome == std::string("cancel") ? "cancelled" : "failed");
  }
  c.op("IAPManager.SetStoreOutcome", {"complete"});
  c.op("IAPManager.BuyProduct", {kSmallGoldbar});
  ASSERT_TRUE(waitFor([&] { return controller(c, "IAPManager")["lastStatus"] == "credited"; }));
  ASSERT_TRUE(waitFor([&] { return c.data().diamond == 50; }));
  EXPECT_EQ(c.data().totalCollectedDiamond, 50);

  // The same receipt presented again (a replay) settles without crediting.
  const auto receipt = receiptFor(c.data().userID);
  c.ctx->world().prefs().setString("PendingStoreReceipts", receipt + "\n");
  c.op("IAPManager.SettlePending");
  ASSERT_TRUE(waitFor([&] { return c.data().diamond == 100; }));
  c.ctx->world().prefs().setString("PendingStoreReceipts", receipt + "\n");
  c.op("IAPManager.SettlePending");
  ASSERT_TRUE(waitFor([&] { return controller(c, "IAPManager")["lastStatus"] == "alreadyCredited"; }));
  harness.run(1);
  EXPECT_EQ(c.data().diamond, 100);
  EXPECT_EQ(controller(c, "IAPManager")["pendingReceipts"], 0);
}

TEST_F(MoneyOnServer, PaidReceiptSurvivesAStoppedCloudAndIsCreditedOnceAtTheNextStart) {
  const auto id = account("buyer@example.com");
  auto& c = signedIn("buyer", "buyer@example.com");
  const auto receipt = receiptFor(id);
  c.ctx->world().prefs().setString("PendingStoreReceipts", receipt + "\n");
  // The first load's repairs have landed; what follows is the receipt alone.
  ASSERT_TRUE(waitFor([&] { return c.data().sync().inFlight() == 0; }));
  server_.reset();  // the cloud is gone before the receipt reaches it
  c.op("IAPManager.SettlePending");
  ASSERT_TRUE(waitFor([&] { return controller(c, "IAPManager")["lastStatus"] == "verifyLater"; }));
  EXPECT_EQ(controller(c, "IAPManager")["pendingReceipts"], 1) << "the paid receipt is kept";
  harness.stop("buyer");

  startServer();
  auto& again = signedIn("buyer", "buyer@example.com");
  ASSERT_TRUE(waitFor([&] { return controller(again, "IAPManager")["lastStatus"] == "credited"; }));
  ASSERT_TRUE(waitFor([&] { return again.data().diamond == 50; }));
  EXPECT_EQ(controller(again, "IAPManager")["pendingReceipts"], 0);
}

TEST_F(MoneyOnServer, EditedFeedIsPickedUpAtTheNextStartAndAMalformedOneKeepsTheLastGoodCopy) {
  account("ann@example.com");
  {
    auto& c = signedIn("ann", "ann@example.com");
    EXPECT_EQ(services(c)["redeemCodes"], 1);
    EXPECT_EQ(services(c)["redeemCodesSource"], "Fresh");
    harness.stop("ann");
  }
  writeFeed("redeem_codes.json", R"([{"Code": "Launch1", "Kesh": 500}, {"Code": "SECOND", "Gold": 5}])");
  {
    auto& c = signedIn("ann", "ann@example.com");
    EXPECT_EQ(services(c)["redeemCodes"], 2);
    EXPECT_EQ(services(c)["redeemCodesSource"], "Fresh");
    harness.stop("ann");
  }
  writeFeed("redeem_codes.json", R"({"not": "an array"})");
  auto& c = signedIn("ann", "ann@example.com");
  EXPECT_EQ(services(c)["redeemCodesSource"], "LastGood");
  EXPECT_EQ(services(c)["redeemCodes"], 2) << "the last good copy still serves";
}

TEST_F(MoneyOnServer, RedeemCodeGrantsOnceAndTheCloudRefusesToRecordItTwice) {
  account("ann@example.com");
  auto& c = signedIn("ann", "ann@example.com");
  c.op("RedeemCodeManager.RedeemPressed", {"launch1"});
  EXPECT_EQ(controller(c, "RedeemCodeManager")["lastResult"], "granted");
  ASSERT_TRUE(waitFor([&] { return c.data().sync().inFlight() == 0; }));
  // What the cloud holds, read back whole.
  c.data().ClearVariables();
  c.login().RefreshData();
  ASSERT_TRUE(waitFor([&] { return c.data().coin == 500; }));
  EXPECT_EQ(c.data().codeRedeemed, std::vector<std::string>{"LAUNCH1"});
  EXPECT_EQ(c.data().policeUnlockChars, (std::vector<std::string>{"POL01", "POL02"}));

  c.op("RedeemCodeManager.RedeemPressed", {"LAUNCH1"});
  EXPECT_EQ(controller(c, "RedeemCodeManager")["lastResult"], "alreadyClaimed");
  EXPECT_EQ(c.notices().back(), c.text(ui::TextKeys::kALREADYCLAIM));
  c.op("RedeemCodeManager.RedeemPressed", {"NOPE"});
  EXPECT_EQ(c.notices().back(), c.text(ui::TextKeys::kCODEINVALID));
}

TEST_F(MoneyOnServer, BundleAndPiggyClaimEachReachTheCloudAsOneChange) {
  account("ann@example.com");
  auto& c = signedIn("ann", "ann@example.com");
  // 300 kesh to pay the bundle and 250 kupang for the piggy bank, as earlier matches would have paid.
  c.data().coin = 300;
  c.data().ingameCoin = 250;
  c.login().UpdateCoin(300);
  c.login().UpdateIngameCoin(250);
  ASSERT_TRUE(waitFor([&] { return c.data().sync().inFlight() == 0; }));

  // POL01 is owned (its refund is paid in kesh) and POL02 is not: +500 granted, -300 charged.
  const int refund = c.ctx->catalogs().policeCharacters.animatorLists.find("POL01")->refundValue;
  c.op("SpecialOffersManager.Buy", {"0", "kesh"});
  EXPECT_EQ(controller(c, "SpecialOffersManager")["lastRefund"], refund);
  ASSERT_TRUE(waitFor([&] { return c.data().sync().inFlight() == 0; }));
  c.login().RefreshData();
  ASSERT_TRUE(waitFor([&] { return c.data().coin == 500 + refund; })) << c.data().coin;
  EXPECT_NE(std::find(c.data().policeUnlockChars.begin(), c.data().policeUnlockChars.end(), "POL02"),
            c.data().policeUnlockChars.end());

  c.op("ChikyBank.MoneySlotClaim");
  ASSERT_TRUE(waitFor([&] { return c.data().sync().inFlight() == 0; }));
  c.login().RefreshData();
  ASSERT_TRUE(waitFor([&] { return c.data().ingameCoin == 150 && c.data().ingameClaimed == 1; }));
  EXPECT_FALSE(controller(c, "ChikyBank")["cards"].empty());
  EXPECT_LE(controller(c, "ChikyBank")["cards"].size(), 4u);
}

// With the PC store in use its items are the goldbar packs ("50 Goldbar" for the item with id 50); a refused
// authorization credits nothing, an authorised one is credited once by the cloud after it verified the receipt.
TEST_F(MoneyOnServer, PcStoreItemsAreTheGoldbarPacksAndAnAuthorisedPurchaseIsCreditedOnce) {
  account("pc@example.com");
  settings_ = {{"pcStore", "on"}, {"pcStoreAppId", "480"}};
  auto& c = signedIn("pc", "pc@example.com");
  ASSERT_TRUE(waitFor([&] { return !controller(c, "PcStoreManager")["pcStoreItems"].empty(); }));
  const auto pc = controller(c, "PcStoreManager");
  EXPECT_TRUE(pc["usingPcStore"]);
  EXPECT_EQ(pc["pcStoreAppId"], 480);
  int index = -1;
  for (std::size_t i = 0; i < pc["pcStoreItems"].size(); ++i)
    if (pc["pcStoreItems"][i]["Id"] == 50) index = static_cast<int>(i);
  ASSERT_GE(index, 0) << pc.dump();
  EXPECT_EQ(pc["pcStoreItems"][index]["price"], "USD 0.99");

  c.op("Shop.Open");
  c.op("Shop.ChangeTab", {"3"});
  c.op("Shop.ChangeSubTab", {"0"});
  const std::string cell = "CanvasRoot/SafeAreaUI/P_Shop/PagePacks/PackSlots/Pack" + std::to_string(index);
  ASSERT_NE(c.ui(cell + "/Amount"), nullptr);
  EXPECT_EQ(c.ui(cell + "/Amount")->text, "50 " + c.text(ui::TextKeys::kGOLDBAR));
  EXPECT_EQ(c.ui(cell + "/BtnMoney/Price")->text, "USD 0.99");

  // The dialog offers the PC store's own confirm button alone, without currency icons; the item is the one
  // pressed, not the shop's first.
  const std::string dialog = "CanvasRoot/SafeAreaUI/P_Shop/ConfirmBuy/";
  c.op("Shop.PressMoney", {std::to_string(index)});
  ASSERT_TRUE(c.shown(dialog.substr(0, dialog.size() - 1)));
  for (const char* hidden : {"YesBtnMoney", "YesBtnGold", "YesBtnKesh", "ConfirmGoldIcon", "ConfirmKeshIcon"})
    EXPECT_FALSE(c.shown(dialog + hidden)) << hidden;
  EXPECT_TRUE(c.shown(dialog + "YesBtnPcStore"));
  EXPECT_EQ(c.ctx->text().labelText(c.ui(dialog + "YesBtnPcStore")->text), "Pay in PC store");
  EXPECT_EQ(c.ui(dialog + "ItemNameText")->text, pc["pcStoreItems"][index]["Description"]);
  EXPECT_EQ(c.ui(dialog + "PriceText")->text, "USD 0.99");
  EXPECT_EQ(c.ui(dialog + "CharImg")->sprite, "ui/currency_goldbar");
  EXPECT_EQ(controller(c, "Shop")["confirm"]["button"], "pcStore");

  c.op("PcStoreManager.SetStoreOutcome", {"fail"});
  ASSERT_TRUE(c.world().ui().press(dialog + "YesBtnPcStore").ok);
  ASSERT_TRUE(waitFor([&] { return controller(c, "PcStoreManager")["lastStatus"] == "failed"; }));
  EXPECT_EQ(controller(c, "PcStoreManager")["currentPcStoreIndex"], index);
  EXPECT_EQ(c.notices().back(), c.text(ui::TextKeys::kPURCHASEDFAILED));
  EXPECT_TRUE(c.logged(" failed buy"));
  EXPECT_TRUE(c.shown(dialog + "YesBtnPcStore")) << "a refused purchase leaves the dialog open";

  c.op("PcStoreManager.SetStoreOutcome", {"complete"});
  ASSERT_TRUE(c.world().ui().press(dialog + "YesBtnPcStore").ok);
  ASSERT_TRUE(waitFor([&] { return controller(c, "PcStoreManager")["lastStatus"] == "credited"; }));
  ASSERT_TRUE(waitFor([&] { return c.data().diamond == 50; }));
  ASSERT_TRUE(waitFor([&] { return !controller(c, "Shop")["confirmOpen"].get<bool>(); }))
      << "the dialog closes after a credited purchase";
  harness.run(0.5);
  EXPECT_EQ(c.data().diamond, 50);
  EXPECT_EQ(controller(c, "PcStoreManager")["credited"], 1);
  EXPECT_EQ(controller(c, "PcStoreManager")["pendingReceipts"], 0);
}

// Off by default: the phone's store sells the catalog's packs.
TEST_F(MoneyOnServer, WithoutThePcStoreSettingTheCatalogPacksStay) {
  account("phone@example.com");
  auto& c = signedIn("phone", "phone@example.com");
  EXPECT_FALSE(controller(c, "PcStoreManager")["usingPcStore"]);
  EXPECT_TRUE(controller(c, "PcStoreManager")["pcStoreItems"].empty());
}

// The bundle's dialog lists its contents with the refund for the owned one and offers its one price; the
// preview shows the contents card by card.
TEST_F(MoneyOnServer, BundleDialogListsContentsAndRefundAndThePreviewGoesCardByCard) {
  account("ann@example.com");
  auto& c = signedIn("ann", "ann@example.com");
  const auto& police = c.ctx->catalogs().policeCharacters.animatorLists;
  const int refund = police.find("POL01")->refundValue;
  c.op("SpecialOffersManager.OpenConfirm", {"0"});
  auto dialog = controller(c, "SpecialOffersManager")["confirm"];
  EXPECT_TRUE(dialog["open"]);
  EXPECT_EQ(dialog["rows"], json::array({police.find("POL01")->name + " X 1", police.find("POL02")->name + " X 1",
                                         c.text(ui::TextKeys::kKESH) + " X 500"}));
  EXPECT_EQ(dialog["refundLine"], "Refund Amount : " + account::formatN0(refund)) << "POL01 is owned from the start";
  EXPECT_EQ(dialog["confirmButton"], "kesh");
  EXPECT_TRUE(c.shown("CanvasRoot/SafeAreaUI/P_BundleConfirm/Contents/Content/Row2"));

  c.op("SpecialOffersManager.OpenBundlePreview", {"0"});
  auto preview = controller(c, "SpecialOffersManager")["preview"];
  ASSERT_EQ(preview["cards"].size(), 3u);
  EXPECT_EQ(preview["cards"][0]["owned"], true);
  EXPECT_EQ(preview["cards"][2]["title"], "KESH");
  EXPECT_FALSE(c.shown("CanvasRoot/SafeAreaUI/P_BundlePreview/Prev"));
  for (int i = 0; i < 3; ++i) c.op("SpecialOffersManager.NextCard");
  EXPECT_EQ(controller(c, "SpecialOffersManager")["preview"]["card"], 2) << "stops at the last card";
  EXPECT_FALSE(c.shown("CanvasRoot/SafeAreaUI/P_BundlePreview/Next"));
  EXPECT_EQ(c.ui("CanvasRoot/SafeAreaUI/P_BundlePreview/Card/ItemName")->text, "+500");

  // Without the 300 kesh the confirm button changes nothing; with them the bundle is bought.
  c.op("SpecialOffersManager.DeductKesh");
  EXPECT_EQ(controller(c, "SpecialOffersManager")["lastResult"], "notEnough");
  // A change from the balance the record holds, not a value set by hand: the profile's first load may still
  // be on its way and would put the old balance back over a hand-set one.
  c.login().AdjustCoin(300);
  ASSERT_TRUE(waitFor([&] { return c.data().coin == 300 && c.data().sync().inFlight() == 0; })) << c.data().coin;
  c.op("SpecialOffersManager.DeductKesh");
  EXPECT_EQ(controller(c, "SpecialOffersManager")["lastResult"], "bought");
  c.login().RefreshData();
  ASSERT_TRUE(waitFor([&] { return c.data().coin == 500 + refund; })) << c.data().coin;
}

// The web shop keeps its own currency: the game mirrors its balance as goldbar (of two balance entries the
// second) and buys a character and a kesh pack with it; the goldbar figure follows at the next balance read.
TEST_F(MoneyOnServer, WebShopBalanceIsMirroredAsGoldbarAndBuysItemsForIt) {
  account("shopper@example.com");
  auto& c = signedIn("shopper", "shopper@example.com");
  const httplib::Headers op{{"Authorization", std::string("Bearer ") + kOperator}};
  ASSERT_EQ(raw()
                .Post("/webshop/register",
                      json{{"username", "shopper"}, {"password", "shop-pass"}, {"email", "shopper@example.com"}}.dump(),
                      "application/json")
                ->status,
            201);
  auto mails = raw().Get("/webshop/outbox", op);
  ASSERT_TRUE(mails && mails->status == 200);
  const auto link = json::parse(mails->body)["mails"][0]["link"].get<std::string>();
  ASSERT_EQ(raw().Get(link.substr(link.find("/webshop/")).c_str())->status, 200);
  auto token =
      raw().Post("/webshop/login", json{{"username", "shopper"}, {"password", "shop-pass"}}.dump(), "application/json");
  ASSERT_TRUE(token && token->status == 200);
  for (const auto& [sku, amount] : {std::pair{"gems", 7}, std::pair{"goldbar", 300}})
    ASSERT_EQ(
        raw()
            .Post("/webshop/admin/balances", op,
                  json{{"email", "shopper@example.com"}, {"sku", sku}, {"amount", amount}}.dump(), "application/json")
            ->status,
        200);

  c.op("WebShopManager.GetLatestGoldbar");
  harness.run(0.5);
  EXPECT_EQ(controller(c, "WebShopManager")["balanceReads"], 0) << "no web shop token: nothing happens";
  c.data().webShopToken = json::parse(token->body)["access_token"].get<std::string>();
  c.op("WebShopManager.GetLatestGoldbar");
  ASSERT_TRUE(waitFor([&] { return controller(c, "WebShopManager")["balanceReads"] == 1; }));
  EXPECT_EQ(controller(c, "WebShopManager")["latestGoldbarCurrency"], 300);
  ASSERT_TRUE(waitFor([&] { return c.data().sync().unacknowledged() == 0; }));
  c.login().RefreshData();
  ASSERT_TRUE(waitFor([&] { return c.data().diamond == 300; }));

  c.op("WebShopManager.SetItem", {"police-pol03", "POL03", "0"});
  c.op("WebShopManager.DeductVirtualCurrency", {"Police"});
  ASSERT_TRUE(waitFor([&] { return controller(c, "WebShopManager")["lastStatus"] == "granted"; }))
      << controller(c, "WebShopManager").dump();
  const auto coin = c.data().coin;
  c.op("WebShopManager.SetItem", {"kesh-1000", "", "1000"});
  c.op("WebShopManager.DeductVirtualCurrency", {"Kupang"});
  ASSERT_TRUE(waitFor([&] { return c.data().coin == coin + 1000; }));
  ASSERT_TRUE(waitFor([&] {
    const auto& owned = c.data().policeUnlockChars;
    return std::find(owned.begin(), owned.end(), "POL03") != owned.end();
  }));
  c.op("WebShopManager.GetLatestGoldbar");
  ASSERT_TRUE(waitFor([&] { return controller(c, "WebShopManager")["balanceReads"] == 2; }));
  EXPECT_EQ(controller(c, "WebShopManager")["latestGoldbarCurrency"], 300 - 120 - 50);
  ASSERT_TRUE(waitFor([&] { return c.data().diamond == 130; }));
}

// Goldbar spent while the cloud was down waits on the device; a store credit lands on the cloud before the
// spending is replayed at the next start. The replay takes its 20 off the credited balance, not off the old one.
TEST_F(MoneyOnServer, SpendingReplayedAfterAStoreCreditKeepsTheCredit) {
  const auto id = account("saver@example.com");
  auto& c = signedIn("saver", "saver@example.com");
  c.ctx->world().prefs().setString("PendingStoreReceipts", receiptFor(id) + "\n");
  c.op("IAPManager.SettlePending");
  ASSERT_TRUE(waitFor([&] { return c.data().diamond == 50 && c.data().sync().inFlight() == 0; }));

  server_.reset();
  c.login().AdjustDiamond(-20);
  ASSERT_TRUE(waitFor([&] { return c.logged("kept to send again"); }));
  harness.stop("saver");

  startServer();
  auto session = raw().Post("/auth/signin", json{{"email", "saver@example.com"}, {"password", kPassword}}.dump(),
                            "application/json");
  ASSERT_TRUE(session && session->status == 200) << (session ? session->body : "no answer");
  auto credit = raw().Post(
      "/cloud/receipts", {{"Authorization", "Bearer " + json::parse(session->body)["accessToken"].get<std::string>()}},
      json{{"receipt", receiptFor(id)}}.dump(), "application/json");
  ASSERT_TRUE(credit && credit->status == 200) << (credit ? credit->body : "no answer");

  auto& again = signedIn("saver", "saver@example.com");
  ASSERT_TRUE(waitFor([&] { return again.data().sync().unacknowledged() == 0; }));
  ASSERT_TRUE(waitFor([&] { return again.data().diamond == 80; })) << again.data().diamond;
  EXPECT_TRUE(again.logged("changed in the cloud since it was read"));
}

}  // namespace
}  // namespace kop::money::test
