// A goldbar purchase through each outcome of the store and of the cloud's receipt check; a paid receipt
// is kept until the cloud has settled it, so a stopped cloud loses nothing and a replay credits nothing.
#include <gtest/gtest.h>

#include <deque>

#include "economy/purchases/goldbar_purchase.h"
#include "economy/purchases/webshop_purchase.h"

namespace kop::economy {
namespace {

using platform::CloudError;
using platform::CloudErrorKind;
using platform::CloudResult;
using platform::ReceiptCredit;
using platform::StorePurchase;

// The store answers each purchase with the next scripted result.
class ScriptedStore final : public platform::StoreService {
 public:
  // Used first in, first out, one per purchase. The queue must not be empty when purchase is
  // called, which Rig::buy ensures by adding an answer just before it buys.
  std::deque<StorePurchase> answers;
  void loadProducts(std::function<void(const std::string&)> done) override { done({}); }
  std::optional<platform::StoreProduct> product(const std::string&) const override { return std::nullopt; }
  void purchase(const std::string& id, const std::string&, std::function<void(const StorePurchase&)> done) override {
    // The answer is copied and removed before the callback runs, so the queue is already in order
    // if the callback leads to another purchase. The product id is filled in from the request, so
    // test cases need not give it.
    auto a = answers.front();
    answers.pop_front();
    a.productId = id;
    done(a);
  }
  std::size_t poll() override { return 0; }
};

// A cloud that credits each receipt once, or is stopped (answers nothing until started again).
class LedgerCloud final : public platform::ReceiptVerifier {
 public:
  // While set, every check is answered at once with a Network error, and the ledger is left
  // untouched.
  bool stopped = false;
  std::int32_t diamond = 0;
  std::map<std::string, bool> spent;
  void verifyReceipt(const std::string& receipt, platform::CloudCallback<ReceiptCredit> done) override {
    // The kind of error decides the receipt's fate. A Network error says nothing about the
    // receipt, so the purchase keeps it for later; the invalid_receipt answer below is a verdict,
    // and settles it as refused.
    if (stopped) return done(CloudResult<ReceiptCredit>(CloudError{CloudErrorKind::Network, "", "no answer", 0}));
    if (receipt.rfind("signed:", 0) != 0)
      return done(CloudResult<ReceiptCredit>(CloudError{CloudErrorKind::Other, "invalid_receipt", "", 0}));
    // The lookup adds an unseen receipt as false, so the first check falls through to the credit.
    // A repeat is answered with the replay flag set and leaves the balance alone.
    if (spent[receipt]) return done(ReceiptCredit{true, "goldbar_small", 50});
    spent[receipt] = true;
    diamond += 50;
    done(ReceiptCredit{false, "goldbar_small", 50});
  }
};

// Everything a purchase touches, wired together for one client. The purchase holds on to the
// store, the cloud and callbacks that reach the preference through this, so those members are
// declared before it and a Rig has to stay where it was built.
struct Rig {
  ScriptedStore store;
  LedgerCloud cloud;
  std::string preference;  // the client's stored text of waiting receipts
  GoldbarPurchase purchase{
      store, cloud, PendingReceipts([this] { return preference; }, [this](const std::string& t) { preference = t; })};
  std::vector<PurchaseReport> reports;
  // Store and cloud both answer inside the call, so the report is already in the list when this
  // returns. The ASSERT also checks that no earlier purchase is still under way.
  void buy(StorePurchase answer) {
    store.answers.push_back(answer);
    ASSERT_TRUE(purchase.buy("com.kopratu.game.goldbar_small", "acc1",
                             [this](const PurchaseReport& r) { reports.push_back(r); }));
  }
};

// A completed store purchase is not yet a credit: the receipt "forged" lacks the prefix the cloud
// accepts, so it ends as Refused with nothing added. In all four cases no receipt stays pending
// and the next purchase is free to start.
TEST(GoldbarPurchase, EachStoreOutcome) {
  using S = PurchaseReport::Status;
  struct Case {
    StorePurchase answer;
    S status;
    std::int32_t diamond;
  } cases[] = {
      {{StorePurchase::Status::Completed, "", "signed:1", ""}, S::Credited, 50},
      {{StorePurchase::Status::Cancelled, "", "", "cancelled"}, S::Cancelled, 0},
      {{StorePurchase::Status::Failed, "", "", "payment declined"}, S::Failed, 0},
      {{StorePurchase::Status::Completed, "", "forged", ""}, S::Refused, 0},
  };
  for (const auto& c : cases) {
    // A fresh rig for each case, so no receipt or balance carries over from the one before.
    Rig rig;
    rig.buy(c.answer);
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_EQ(rig.reports[0].status, c.status) << c.answer.receipt << c.answer.reason;
    EXPECT_EQ(rig.cloud.diamond, c.diamond);
    EXPECT_EQ(rig.purchase.pendingCount(), 0u) << "settled either way";
    EXPECT_FALSE(rig.purchase.busy());
  }
}

// The store completes both purchases with the same receipt, and the cloud recognises the second.
// The player gets a report of his own for it, but the balance stays at 50 rather than 100.
TEST(GoldbarPurchase, ReplayedReceiptCreditsNothing) {
  Rig rig;
  rig.buy({StorePurchase::Status::Completed, "", "signed:1", ""});
  rig.buy({StorePurchase::Status::Completed, "", "signed:1", ""});
  ASSERT_EQ(rig.reports.size(), 2u);
  EXPECT_EQ(rig.reports[1].status, PurchaseReport::Status::AlreadyCredited);
  EXPECT_EQ(rig.cloud.diamond, 50);
}

// The receipt is written to the preference, one per line, before the cloud has settled it. That
// stored text is all the second client object needs to finish the purchase the first one began.
TEST(GoldbarPurchase, StoppedCloudKeepsThePaidReceiptUntilItIsSettledOnce) {
  Rig rig;
  rig.cloud.stopped = true;
  rig.buy({StorePurchase::Status::Completed, "", "signed:7", ""});
  ASSERT_EQ(rig.reports.size(), 1u);
  EXPECT_EQ(rig.reports[0].status, PurchaseReport::Status::VerifyLater);
  EXPECT_EQ(rig.cloud.diamond, 0);
  EXPECT_EQ(rig.preference, "signed:7\n") << "kept in the preferences across a restart";

  // A restarted client reads the same preference.
  LedgerCloud& cloud = rig.cloud;
  cloud.stopped = false;
  // A copy, so the restarted client reads and rewrites its own text while the first client's
  // preference stays as it was. The cloud is shared, because the ledger has to outlive the
  // restart.
  std::string preference = rig.preference;
  GoldbarPurchase restarted(rig.store, cloud,
                            PendingReceipts([&] { return preference; }, [&](const std::string& t) { preference = t; }));
  std::vector<PurchaseReport> reports;
  restarted.settlePending([&](const PurchaseReport& r) { reports.push_back(r); });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].status, PurchaseReport::Status::Credited);
  EXPECT_EQ(cloud.diamond, 50);
  EXPECT_EQ(restarted.pendingCount(), 0u);
  // Settling removed the receipt, so a second call sends nothing and never runs the callback; the
  // report count and the balance stay as they were.
  restarted.settlePending([&](const PurchaseReport& r) { reports.push_back(r); });
  EXPECT_EQ(reports.size(), 1u) << "nothing left to send";
  EXPECT_EQ(cloud.diamond, 50);
}

// This store drops the callback it is given, so the first purchase never finishes, and a second
// buy is turned away by returning false. The rig serves only to supply the cloud.
TEST(GoldbarPurchase, OnePurchaseAtATime) {
  Rig rig;
  // A store that never answers: the first purchase stays under way.
  class SilentStore final : public platform::StoreService {
   public:
    void loadProducts(std::function<void(const std::string&)>) override {}
    std::optional<platform::StoreProduct> product(const std::string&) const override { return std::nullopt; }
    void purchase(const std::string&, const std::string&, std::function<void(const StorePurchase&)>) override {}
    std::size_t poll() override { return 0; }
  } silent;
  std::string pref;
  GoldbarPurchase p(silent, rig.cloud, PendingReceipts([&] { return pref; }, [&](const std::string& t) { pref = t; }));
  EXPECT_TRUE(p.buy("x", "acc", [](const PurchaseReport&) {}));
  EXPECT_FALSE(p.buy("x", "acc", [](const PurchaseReport&) {}));
}

}  // namespace
}  // namespace kop::economy

namespace kop::economy {
namespace {

TEST(WebShopRules, BalanceListsPricesAndCategories) {
  using platform::WebShopBalance;
  EXPECT_EQ(goldbarFromBalances({WebShopBalance{"gems", 7}, WebShopBalance{"goldbar", 300}}), 300)
      << "two entries: the second stays";
  // No balances gives no value rather than 0, so a caller can tell an unknown balance from an
  // empty one.
  EXPECT_EQ(goldbarFromBalances({}), std::nullopt);
  // A balance beyond 32 bits is held at the largest value; a plain narrowing would turn
  // 5,000,000,000 into 705,032,704.
  EXPECT_EQ(goldbarFromBalances({WebShopBalance{"goldbar", 5'000'000'000}}), 2147483647);

  // The last field of each price marks it as a default. gems comes first but is not marked, so
  // goldbar is taken, ahead of gold2, which is marked too. With no marked price the result is
  // null, which callers must check for.
  platform::WebShopItem item{"sku", "", "", "", {{"gems", 5, false}, {"goldbar", 40, true}, {"gold2", 9, true}}};
  ASSERT_NE(defaultVirtualPrice(item), nullptr);
  EXPECT_EQ(defaultVirtualPrice(item)->sku, "goldbar") << "the first default";
  item.virtualPrices = {{"gems", 5, false}};
  EXPECT_EQ(defaultVirtualPrice(item), nullptr);

  struct Case {
    const char* category;
    std::optional<Grant> grant;
  };
  // Category names match by exact case, so "police" grants nothing. The three item categories use
  // the code and ignore the 250; Kupang does the reverse and grants 250 kesh.
  const Case cases[] = {
      {"Police", Grant::item(ItemKind::PoliceChar, "X1")},
      {"Robber", Grant::item(ItemKind::RobberChar, "X1")},
      {"Companion", Grant::item(ItemKind::Pet, "X1")},
      {"Kupang", Grant::kesh(250)},
      {"police", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(webShopGrant(c.category, "X1", 250), c.grant) << c.category;
  // Both "paid" and "done" count as paid, while an order that is merely created does not.
  EXPECT_TRUE(webShopOrderPaid("paid"));
  EXPECT_TRUE(webShopOrderPaid("done"));
  EXPECT_FALSE(webShopOrderPaid("created"));
}

}  // namespace
}  // namespace kop::economy
