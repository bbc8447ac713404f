// The store sandbox and the cloud's receipt check over HTTP: goldbar is credited once per receipt, to the
// account it was bought for, and only for a receipt the store signed.
#include "each_store.h"

namespace kop::cloud::test {
namespace {

class ReceiptsTest : public CloudFixture {
 protected:
  void SetUp() override { startServer(storeSettings()); }
  static CloudSettings storeSettings() {
    auto s = testSettings();
    s.storeProductsFile = std::string(KOP_CONTENT_DIR) + "/catalogs/currency_packs.json";
    return s;
  }
  struct Account {
    std::string id, token;
  };
  Account account(const std::string& email) {
    auto s = signUp(email);
    return {s["user"]["id"].get<std::string>(), s["accessToken"].get<std::string>()};
  }
  Answer buy(const std::string& accountId, const std::string& outcome,
             const std::string& product = "com.kopratu.game.goldbar_small") {
    return post("/store/purchases", {{"productId", product}, {"accountId", accountId}, {"outcome", outcome}});
  }
  Answer redeem(const Account& a, const std::string& receipt) {
    return post("/cloud/receipts", {{"receipt", receipt}}, bearer(a.token));
  }
  json record(const Account& a) { return call("GET", "/db/Users/" + a.id, "", bearer(a.token)).body; }
};
using ReceiptsOnEachStore = OnEachStore<ReceiptsTest>;

TEST_F(ReceiptsTest, ProductsAreTheGoldbarPacksUnderLowerCasedIds) {
  auto a = call("GET", "/store/products");
  ASSERT_EQ(a.status, 200) << a.text;
  std::vector<std::string> ids;
  for (const auto& p : a.body["products"]) ids.push_back(p["id"].get<std::string>());
  EXPECT_EQ(ids.front(), "com.kopratu.game.goldbar_small");
  EXPECT_EQ(a.body["products"][0]["price"], "0.99");
  EXPECT_EQ(a.body["products"][0]["goldbar"], 50);
  for (const auto& id : ids) EXPECT_EQ(id.find("kesh"), std::string::npos) << "a receipt credits goldbar only";
}

TEST_P(ReceiptsOnEachStore, CompletedPurchaseCreditsOnceAndAReplayCreditsNothing) {
  auto buyer = account("buyer@example.com");
  auto bought = buy(buyer.id, "complete");
  ASSERT_EQ(bought.status, 201) << bought.text;
  const auto receipt = bought.body["receipt"].get<std::string>();

  auto first = redeem(buyer, receipt);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.body["status"], "credited");
  EXPECT_EQ(first.body["diamond"], 50);
  EXPECT_EQ(record(buyer)["Diamond"], 50);
  EXPECT_EQ(record(buyer)["TotalCollectedDiamond"], 50);

  auto again = redeem(buyer, receipt);
  ASSERT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.body["status"], "already_credited");
  EXPECT_EQ(record(buyer)["Diamond"], 50);

  // A restart keeps both the signing key and the spent receipt.
  startServer(storeSettings());
  buyer.token = post("/auth/signin", {{"email", "buyer@example.com"}, {"password", "secret-pw"}})
                    .body["accessToken"]
                    .get<std::string>();
  EXPECT_EQ(redeem(buyer, receipt).body["status"], "already_credited");
  EXPECT_EQ(record(buyer)["Diamond"], 50);
}

TEST_F(ReceiptsTest, CancelledAndFailedPurchasesYieldNoReceipt) {
  auto buyer = account("buyer@example.com");
  for (auto [outcome, status] : {std::pair{"cancel", "cancelled"}, std::pair{"fail", "failed"}}) {
    auto a = buy(buyer.id, outcome);
    EXPECT_EQ(a.status, 200) << outcome;
    EXPECT_EQ(a.body["status"], status);
    EXPECT_FALSE(a.body.contains("receipt"));
  }
  EXPECT_EQ(buy(buyer.id, "maybe").code(), "invalid_outcome");
  EXPECT_EQ(buy(buyer.id, "complete", "com.kopratu.game.kesh_small").code(), "unknown_product");
  EXPECT_EQ(buy("", "complete").code(), "missing_account");
}

TEST_P(ReceiptsOnEachStore, ForgedBorrowedOrUnsignedReceiptsCreditNothing) {
  auto buyer = account("buyer@example.com");
  auto other = account("other@example.com");
  const auto receipt = buy(buyer.id, "complete").body["receipt"].get<std::string>();

  // Another account presenting it, before and after its owner did.
  EXPECT_EQ(redeem(other, receipt).code(), "receipt_account_mismatch");
  // The payload rewritten to name the other account: the signature no longer matches.
  const auto dot = receipt.find('.');
  std::string tampered = receipt;
  tampered[dot / 2] = tampered[dot / 2] == 'A' ? 'B' : 'A';
  for (const auto& bad : {tampered, receipt.substr(0, dot), std::string("not a receipt"), std::string()})
    EXPECT_EQ(redeem(buyer, bad).code(), "invalid_receipt") << bad;
  EXPECT_EQ(post("/cloud/receipts", {{"receipt", receipt}}).status, 401) << "a receipt is settled by its account";

  EXPECT_TRUE(record(buyer).is_null()) << "nothing was written for the buyer";
  EXPECT_TRUE(record(other).is_null());
  EXPECT_EQ(redeem(buyer, receipt).body["status"], "credited");
  EXPECT_EQ(redeem(other, receipt).code(), "receipt_account_mismatch");
}

TEST_P(ReceiptsOnEachStore, CreditAddsToTheStoredBalance) {
  auto buyer = account("buyer@example.com");
  ASSERT_EQ(call("PUT", "/db/Users/" + buyer.id + "/Diamond", "\"120\"", bearer(buyer.token)).status, 204);
  auto r = buy(buyer.id, "complete", "com.kopratu.game.goldbar_medium").body["receipt"].get<std::string>();
  EXPECT_EQ(redeem(buyer, r).body["diamond"], 400);
  EXPECT_EQ(record(buyer)["Diamond"], 400);
}

KOP_ON_EACH_STORE(ReceiptsOnEachStore);

}  // namespace
}  // namespace kop::cloud::test
