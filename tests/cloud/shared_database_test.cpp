// Two cloud processes on one PostgreSQL behave as one service: a session opened on either is accepted,
// refreshed and ended on the other, an address is registered once, a store receipt credits once, a claim
// code is spent once, a web shop sign-in is known to both and guessing is slowed down over both together,
// whichever process each request reaches.
#include <atomic>
#include <thread>
#include <vector>

#include <pqxx/pqxx>

#include "cloud/ledger_store.h"
#include "cloud/postgres_db.h"
#include "cloud/postgres_ledger_store.h"
#include "cloud_fixture.h"
#include "support/database_servers.h"

namespace kop::cloud::test {
namespace {

class SharedDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pg_.installed()) GTEST_SKIP() << pg_.skipReason();
    ASSERT_TRUE(pg_.available()) << pg_.skipReason();
    a_ = start(dirA_);
    // Every process of one deployment holds the store's signing key, as an operator installs it.
    std::filesystem::create_directories(dirB_);
    std::filesystem::copy_file(dirA_ / "store-signing.key", dirB_ / "store-signing.key");
    b_ = start(dirB_);
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    std::filesystem::remove_all(dirA_);
    std::filesystem::remove_all(dirB_);
  }
  std::unique_ptr<CloudServer> start(const std::filesystem::path& dir) {
    CloudServerConfig config;
    config.dataDir = dir;
    config.port = 0;
    config.settings = testSettings();
    config.settings.cloudDb = pg_.url();
    config.settings.storeProductsFile = std::string(KOP_CONTENT_DIR) + "/catalogs/currency_packs.json";
    config.clock = clock_;
    auto server = std::make_unique<CloudServer>(config);
    server->start();
    return server;
  }
  static Answer call(CloudServer& on, const std::string& method, const std::string& path, const json& body = nullptr,
                     const std::string& token = "") {
    httplib::Client client("127.0.0.1", on.port());
    client.set_connection_timeout(5);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto r = method == "GET"
                 ? client.Get(path.c_str(), headers)
                 : client.Post(path.c_str(), headers, body.is_null() ? "" : body.dump(), "application/json");
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.text = r->body;
    a.body = json::parse(r->body, nullptr, false);
    return a;
  }
  json signUp(CloudServer& on, const std::string& email) {
    auto a = call(on, "POST", "/auth/signup", {{"email", email}, {"password", "secret-pw"}});
    EXPECT_EQ(a.status, 201) << a.text;
    return a.body;
  }

  kop::test::PostgresInstance pg_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::filesystem::path dirA_ = freshDataDir("shared_a"), dirB_ = freshDataDir("shared_b");
  std::unique_ptr<CloudServer> a_, b_;
};

TEST_F(SharedDatabaseTest, ASessionOpenedOnOneProcessIsAcceptedRefreshedAndEndedOnTheOther) {
  auto s = signUp(*a_, "player@example.com");
  const auto id = s["user"]["id"].get<std::string>();
  const auto profile = "/db/Users/" + id;
  EXPECT_EQ(call(*b_, "GET", profile, nullptr, s["accessToken"]).status, 200);
  EXPECT_EQ(call(*b_, "POST", "/auth/signup", {{"email", "Player@example.com"}, {"password", "other-pw"}}).body,
            json::parse(R"({"error":{"code":"email_in_use",
                "message":"The e-mail address is already in use by another account."}})"));
  auto signedIn = call(*b_, "POST", "/auth/signin", {{"email", "player@example.com"}, {"password", "secret-pw"}});
  ASSERT_EQ(signedIn.status, 200) << signedIn.text;
  EXPECT_EQ(signedIn.body["user"]["id"], id);

  // A refresh on B ends the pair on A as well, and the used refresh token works on neither.
  EXPECT_EQ(call(*a_, "GET", profile, nullptr, s["accessToken"]).status, 200);  // A has seen the token now
  auto renewed = call(*b_, "POST", "/auth/refresh", {{"refreshToken", s["refreshToken"]}});
  ASSERT_EQ(renewed.status, 200) << renewed.text;
  EXPECT_EQ(call(*a_, "GET", profile, nullptr, s["accessToken"]).status, 401);
  EXPECT_EQ(call(*a_, "POST", "/auth/refresh", {{"refreshToken", s["refreshToken"]}}).status, 401);
  EXPECT_EQ(call(*a_, "GET", profile, nullptr, renewed.body["accessToken"]).status, 200);

  // Signed out on A: the token B accepted a moment ago is refused there too.
  EXPECT_EQ(call(*b_, "GET", profile, nullptr, renewed.body["accessToken"]).status, 200);
  EXPECT_EQ(call(*a_, "POST", "/auth/signout", nullptr, renewed.body["accessToken"]).status, 204);
  EXPECT_EQ(call(*b_, "GET", profile, nullptr, renewed.body["accessToken"]).status, 401);
  EXPECT_EQ(call(*b_, "GET", profile, nullptr, signedIn.body["accessToken"]).status, 200);  // another session

  // The database holds digests and hashes only: no token or password in the clear in any of its tables.
  pqxx::connection db(pg_.url());
  pqxx::read_transaction tx(db);
  std::string everything;
  for (const char* table : {"users", "tokens", "webshop_users", "webshop_tokens"})
    for (const auto& row : tx.exec(std::string("SELECT t::text FROM ") + table + " t"))
      everything += row[0].as<std::string>();
  for (const auto& secret : {s["accessToken"], s["refreshToken"], renewed.body["accessToken"], json("secret-pw")})
    EXPECT_EQ(everything.find(secret.get<std::string>()), std::string::npos);
  EXPECT_NE(everything.find("$argon2id$"), std::string::npos);

  // Expiry is the database's, not a process's memory of it.
  clock_->advance(s["expiresIn"].get<std::int64_t>() + 1);
  EXPECT_EQ(call(*a_, "GET", profile, nullptr, signedIn.body["accessToken"]).body["error"]["code"], "token_expired");
}

TEST_F(SharedDatabaseTest, GuessesSpreadOverBothProcessesAreSlowedDownAsIfSentToOne) {
  signUp(*a_, "target@example.com");
  const json guess = {{"email", "target@example.com"}, {"password", "guess-pw"}};
  for (CloudServer* on : {a_.get(), b_.get(), a_.get()})  // the free attempts of the account, over both
    EXPECT_EQ(call(*on, "POST", "/auth/signin", guess).body["error"]["code"], "wrong_password");
  auto refused = call(*b_, "POST", "/auth/signin", {{"email", "target@example.com"}, {"password", "secret-pw"}});
  EXPECT_EQ(refused.status, 429) << refused.text;
  clock_->advance(testSettings().throttleMaxSeconds + 1);
  EXPECT_EQ(call(*a_, "POST", "/auth/signin", {{"email", "target@example.com"}, {"password", "secret-pw"}}).status,
            200);
}

TEST_F(SharedDatabaseTest, AReceiptCreditsOnceAcrossProcessesEvenWhenSentToBothAtOnce) {
  auto s = signUp(*a_, "buyer@example.com");
  const auto id = s["user"]["id"].get<std::string>();
  const auto token = s["accessToken"].get<std::string>();
  auto receiptFor = [&] {
    auto bought = call(*a_, "POST", "/store/purchases",
                       {{"productId", "com.kopratu.game.goldbar_small"}, {"accountId", id}, {"outcome", "complete"}});
    EXPECT_EQ(bought.status, 201) << bought.text;
    return bought.body.value("receipt", std::string());
  };
  const auto receipt = receiptFor();
  EXPECT_EQ(call(*a_, "POST", "/cloud/receipts", {{"receipt", receipt}}, token).body["status"], "credited");
  auto replay = call(*b_, "POST", "/cloud/receipts", {{"receipt", receipt}}, token);
  EXPECT_EQ(replay.body["status"], "already_credited") << replay.text;
  EXPECT_EQ(call(*b_, "GET", "/db/Users/" + id, nullptr, token).body["Diamond"], 50);

  const auto raced = receiptFor();
  std::atomic<int> credited{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < 8; ++i)
    senders.emplace_back([&, i] {
      auto a = call(i % 2 ? *a_ : *b_, "POST", "/cloud/receipts", {{"receipt", raced}}, token);
      if (a.body.is_object() && a.body.value("status", "") == "credited") ++credited;
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(credited.load(), 1);
  EXPECT_EQ(call(*a_, "GET", "/db/Users/" + id, nullptr, token).body["Diamond"], 100);
}

TEST_F(SharedDatabaseTest, AClaimCodeHandedOutByOneProcessIsSpentOnceOnAny) {
  auto s = signUp(*a_, "winner@example.com");
  auto issued = call(*a_, "POST", "/claims/goldenbox/codes", json::object(), s["accessToken"]);
  ASSERT_EQ(issued.status, 201) << issued.text;
  const auto code = issued.body["code"].get<std::string>();
  auto claim = [&](CloudServer& on) {
    httplib::Client client("127.0.0.1", on.port());
    auto r = client.Post("/claims/goldenbox",
                         "entry.46875247=winner%40example.com&entry.1908782030=Mobile&entry.1128254389=" + code,
                         "application/x-www-form-urlencoded");
    return r ? r->status : 0;
  };
  EXPECT_EQ(claim(*b_), 200);
  EXPECT_EQ(claim(*a_), 409);
  EXPECT_EQ(claim(*b_), 409);
}

TEST_F(SharedDatabaseTest, AWebShopAccountRegisteredOnOneProcessIsConfirmedSignedInAndKnownOnTheOther) {
  ASSERT_EQ(call(*a_, "POST", "/webshop/register",
                 {{"username", "Shopper"}, {"password", "shop-pass"}, {"email", "shopper@example.com"}})
                .status,
            201);
  EXPECT_EQ(call(*b_, "POST", "/webshop/register",
                 {{"username", "SHOPPER"}, {"password", "shop-pass"}, {"email", "other@example.com"}})
                .body["error"]["code"],
            "username_taken");
  httplib::Client operatorClient("127.0.0.1", b_->port());
  auto mails = operatorClient.Get("/webshop/outbox?limit=1", {{"Authorization", "Bearer operator-secret-for-tests"}});
  ASSERT_TRUE(mails && mails->status == 200);
  const auto link = json::parse(mails->body)["mails"][0]["link"].get<std::string>();
  EXPECT_EQ(call(*b_, "GET", pathOf(link)).status, 200) << "a link mailed by A opens on B";
  auto login = call(*b_, "POST", "/webshop/login", {{"username", "shopper"}, {"password", "shop-pass"}});
  ASSERT_EQ(login.status, 200) << login.text;
  auto who = call(*a_, "GET", "/webshop/userinfo", nullptr, login.body["access_token"]);
  EXPECT_EQ(who.status, 200) << who.text;
  EXPECT_EQ(who.body.value("email", ""), "shopper@example.com");
}

TEST_F(SharedDatabaseTest, TheLedgerOnPostgresqlIsListedInOrderAndCannotBeRewritten) {
  PostgresPool pool(pg_.url(), 1);
  PostgresLedgerStore ledger(pool);
  ASSERT_TRUE(ledger.append({{"acc", "Coin", nullptr, 3000, 10, "start"}, {"acc", "Coin", 3000, 500, 11, "shop"}}));
  ASSERT_TRUE(ledger.append({{"other", "Diamond", nullptr, 5, 12, ""}}));
  auto lines = ledger.list("acc");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].oldValue, nullptr);
  EXPECT_EQ(lines[1].oldValue, 3000);
  EXPECT_EQ(lines[1].newValue, 500);
  EXPECT_EQ(lines[1].reason, "shop");
  for (const char* rewrite :
       {"UPDATE currency_ledger SET new_value = '999999'", "DELETE FROM currency_ledger", "TRUNCATE currency_ledger"})
    EXPECT_THROW(pool.run([&](pqxx::connection& c) {
      pqxx::work tx(c);
      tx.exec(rewrite);
      tx.commit();
    }),
                 pqxx::sql_error)
        << rewrite;
  EXPECT_EQ(ledger.list("acc").size(), 2u);
}

}  // namespace
}  // namespace kop::cloud::test
