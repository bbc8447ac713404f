// The web shop's virtual currency: balances set by the operator, the catalog file, buying an item for its
// virtual price and the order's status, each for the web shop account of the token only. Every case runs on
// both stores: the SQLite file and a PostgreSQL server of the test's own.
#include <fstream>

#include "each_store.h"

namespace kop::cloud::test {
namespace {

// Each case gets a new data folder, a catalog file, a server that reads it and one signed-in
// account. Balances enter through the operator's route and leave through purchases made with the
// account's token, and the balance list shows the result of both. The catalog path has to be in
// the settings before the server starts, and the account can be made only afterwards. catalog_ is
// kept so that a test can rewrite the file while the server runs.
class WebShopWallet : public CloudFixture {
 protected:
  // Does not call the base SetUp, so folder, settings and server start are all handled here.
  void SetUp() override {
    dataDir_ = freshDataDir("wallet");
    std::filesystem::create_directories(dataDir_);
    catalog_ = dataDir_ / "catalog.json";
    json items = json::array();
    // Sixty items: one page holds fifty.
    for (int i = 0; i < 60; ++i)
      items.push_back(
          {{"sku", "item-" + std::to_string(i)},
           {"name", "Item " + std::to_string(i)},
           {"long_description", "Long " + std::to_string(i)},
           {"virtual_prices",
            {{{"sku", "gems"}, {"amount", 5}}, {{"sku", "goldbar"}, {"amount", 40}, {"is_default", true}}}}});
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // server can read it.
    std::ofstream(catalog_) << json{{"items", items}}.dump();
    auto s = testSettings();
    s.webShopCatalogFile = catalog_.string();
    startServer(s);
    token_ = webShopAccount("wally", "wally@example.com");
  }
  std::string path(const std::string& rest) const { return "/webshop/projects/kopratu" + rest; }
  // The amount is json and not a number, so a test can also send text.
  Answer setBalance(const std::string& email, const std::string& sku, const json& amount) {
    return post("/webshop/admin/balances", {{"email", email}, {"sku", sku}, {"amount", amount}},
                bearer("operator-secret-for-tests"));
  }
  json balances(const std::string& token) { return call("GET", path("/balances"), "", bearer(token)).body["items"]; }
  // The price is the sku of the currency to pay with; the amount comes from the catalog.
  Answer buy(const std::string& token, const std::string& item, const std::string& price) {
    return post(path("/orders"), {{"item_sku", item}, {"price_sku", price}}, bearer(token));
  }
  std::filesystem::path catalog_;
  std::string token_;
};
using WebShopWalletTest = OnEachStore<WebShopWallet>;

TEST_P(WebShopWalletTest, BuyingTakesTheVirtualPriceAndTheOrderReadsPaid) {
  ASSERT_EQ(setBalance("wally@example.com", "goldbar", 100).status, 200);
  ASSERT_EQ(setBalance("Wally@Example.com", "gems", 7).status, 200);
  // The differently capitalised address reached the same account. Gems were set last but are
  // listed first, so goldbar is at index 1 in the checks below.
  EXPECT_EQ(balances(token_), json::parse(R"([{"sku":"gems","amount":7},{"sku":"goldbar","amount":100}])"));

  auto order = buy(token_, "item-3", "goldbar");
  ASSERT_EQ(order.status, 201) << order.text;
  const auto id = order.body["order_id"].get<std::int64_t>();
  auto status = call("GET", path("/orders/" + std::to_string(id)), "", bearer(token_));
  EXPECT_EQ(status.body["status"], "paid");
  // 100 less the price of 40.
  EXPECT_EQ(balances(token_)[1]["amount"], 60);

  EXPECT_EQ(buy(token_, "item-3", "goldbar").status, 201);
  EXPECT_EQ(buy(token_, "item-3", "goldbar").code(), "not_enough_currency") << "20 left, 40 asked";
  // The second purchase left 60 - 40 = 20, and the refused third one took nothing.
  EXPECT_EQ(balances(token_)[1]["amount"], 20);
  // The catalog ends at item-59.
  EXPECT_EQ(buy(token_, "item-99", "goldbar").code(), "unknown_item");
  EXPECT_EQ(buy(token_, "item-3", "rubies").code(), "unknown_price");

  // Another web shop account sees neither the balance nor the order.
  const auto other = webShopAccount("otto", "otto@example.com");
  EXPECT_EQ(balances(other), json::array());
  // The order exists but belongs to someone else, and the answer does not reveal that.
  EXPECT_EQ(call("GET", path("/orders/" + std::to_string(id)), "", bearer(other)).code(), "unknown_order");
  EXPECT_EQ(call("GET", path("/balances"), "", bearer("forged")).code(), "invalid_token");
  EXPECT_EQ(call("GET", "/webshop/projects/elsewhere/balances", "", bearer(token_)).code(), "unknown_project");
}

TEST_P(WebShopWalletTest, TheCatalogPageHoldsFiftyAndTheLongDescriptionOnRequest) {
  auto page = call("GET", path("/items?limit=100&offset=0&additional_fields=long_description"), "", bearer(token_));
  ASSERT_EQ(page.status, 200) << page.text;
  // A limit of 100 is cut to the page size, not refused.
  ASSERT_EQ(page.body["items"].size(), 50u);
  EXPECT_EQ(page.body["items"][0]["long_description"], "Long 0");
  EXPECT_EQ(page.body["items"][0]["virtual_prices"][1],
            json::parse(R"({"sku":"goldbar","amount":40,"is_default":true})"));
  auto rest = call("GET", path("/items?offset=50"), "", bearer(token_));
  // Offset 50 of 60 items leaves ten.
  ASSERT_EQ(rest.body["items"].size(), 10u);
  EXPECT_FALSE(rest.body["items"][0].contains("long_description"));

  // The operator's edit of the file is what the next call serves.
  std::ofstream(catalog_, std::ios::trunc) << R"({"items": [{"sku": "fresh"}]})";
  // An entry with nothing but a sku is still served.
  EXPECT_EQ(call("GET", path("/items"), "", bearer(token_)).body["items"][0]["sku"], "fresh");
  std::ofstream(catalog_, std::ios::trunc) << "not json";
  // A broken file is reported; the catalog served before is not used in its place.
  EXPECT_EQ(call("GET", path("/items"), "", bearer(token_)).code(), "catalog_unreadable");
}

TEST_P(WebShopWalletTest, OnlyTheOperatorSetsBalances) {
  // The token is valid but belongs to a shop account, so it is forbidden here.
  EXPECT_EQ(post("/webshop/admin/balances", {{"email", "wally@example.com"}, {"sku", "goldbar"}, {"amount", 5}},
                 bearer(token_))
                .code(),
            "forbidden");
  EXPECT_EQ(setBalance("wally@example.com", "goldbar", -1).code(), "bad_amount");
  EXPECT_EQ(setBalance("wally@example.com", "goldbar", "lots").code(), "bad_amount");
  // The list is empty, without even a zero entry, so the refused calls stored nothing.
  EXPECT_EQ(balances(token_), json::array());
}

KOP_ON_EACH_STORE(WebShopWalletTest);

}  // namespace
}  // namespace kop::cloud::test
