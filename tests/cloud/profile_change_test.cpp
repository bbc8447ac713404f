// Several keys of a record changed together: all stored or none, "CodeRedeemed" keeps each code once, and a
// change computed from a balance the record no longer holds is refused.
#include <atomic>
#include <thread>

#include "cloud/postgres_db.h"
#include "cloud/postgres_profile_store.h"
#include "cloud/sqlite_profile_store.h"
#include "cloud_fixture.h"
#include "support/database_servers.h"

namespace kop::cloud::test {
namespace {

class ProfileChangeTest : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    auto s = signUp("ann@example.com");
    id_ = s["user"]["id"].get<std::string>();
    token_ = s["accessToken"].get<std::string>();
  }
  Answer change(const json& values) {
    return post("/db/Users/" + id_, {{"values", values}, {"reason", "test"}}, bearer(token_));
  }
  Answer changeFrom(const json& values, const json& expected) {
    return post("/db/Users/" + id_, {{"values", values}, {"expected", expected}, {"reason", "test"}}, bearer(token_));
  }
  json record() { return call("GET", "/db/Users/" + id_, "", bearer(token_)).body; }
  std::string id_, token_;
};

TEST_F(ProfileChangeTest, AllKeysAreStoredOrNone) {
  ASSERT_EQ(change({{"Coin", 200}, {"UnlockBuyPolice", {"POL01", "POL02"}}}).status, 204);
  EXPECT_EQ(record()["Coin"], 200);
  EXPECT_EQ(record()["UnlockBuyPolice"], json::array({"POL01", "POL02"}));

  // One bad value refuses the whole change.
  EXPECT_EQ(change({{"Coin", 100}, {"IngameCoin", "lots"}}).status, 400);
  EXPECT_EQ(change({{"Coin", 100}, {"NoSuchKey", 1}}).code(), "unknown_key");
  EXPECT_EQ(record()["Coin"], 200);
  EXPECT_FALSE(record().contains("IngameCoin"));
  EXPECT_EQ(change(json::object()).status, 400);

  auto other = signUp("bob@example.com");
  EXPECT_EQ(post("/db/Users/" + id_, {{"values", {{"Coin", 1}}}}, bearer(other["accessToken"])).status, 403);
}

TEST_F(ProfileChangeTest, RedeemedCodesAreKeptOnceAndNeverDropped) {
  ASSERT_EQ(change({{"CodeRedeemed", {"PROMO1"}}, {"Coin", 500}}).status, 204);
  EXPECT_EQ(change({{"CodeRedeemed", {"PROMO1", "PROMO1"}}, {"Coin", 1000}}).code(), "code_already_redeemed");
  EXPECT_EQ(change({{"CodeRedeemed", json::array()}}).code(), "code_list_shrinks");
  EXPECT_EQ(call("PUT", "/db/Users/" + id_ + "/CodeRedeemed", R"(["OTHER"])", bearer(token_)).code(),
            "code_list_shrinks")
      << "the one-key write keeps the rule too";
  EXPECT_EQ(record()["Coin"], 500);
  ASSERT_EQ(change({{"CodeRedeemed", {"PROMO1", "PROMO2"}}}).status, 204);
  EXPECT_EQ(record()["CodeRedeemed"], json::array({"PROMO1", "PROMO2"}));
}

TEST_F(ProfileChangeTest, AChangeFromABalanceTheRecordNoLongerHoldsIsAConflict) {
  ASSERT_EQ(change({{"Diamond", 100}}).status, 204);
  // Spending computed from 150 while the record holds 100: nothing of the change lands.
  auto stale = changeFrom({{"Diamond", 120}, {"UnlockBuyPolice", {"POL01"}}}, {{"Diamond", 150}});
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.code(), "conflict");
  EXPECT_EQ(record()["Diamond"], 100);
  EXPECT_FALSE(record().contains("UnlockBuyPolice"));

  EXPECT_EQ(changeFrom({{"Diamond", 70}}, {{"Diamond", "100"}}).status, 204) << "a balance compares by value";
  EXPECT_EQ(record()["Diamond"], 70);
  EXPECT_EQ(changeFrom({{"Coin", 5}}, {{"Coin", nullptr}}).status, 204) << "null expects the key absent";
  EXPECT_EQ(changeFrom({{"Coin", 6}}, {{"Coin", nullptr}}).code(), "conflict");
  EXPECT_EQ(changeFrom({{"Coin", 6}}, 5).status, 400);
}

// The store checks inside its own transaction, so the route's lock (one server's) is not what keeps two
// changes from one balance apart: of several at once, one lands.
void oneOfManyLands(ProfileStore& store) {
  ASSERT_TRUE(store.writeKey("u1", "Coin", 100));
  constexpr int kThreads = 8;
  std::atomic<int> stored{0}, conflicts{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto r = store.writeKeys("u1", {{"Coin", 90 - t}, {"IngameCoin", t}}, {{"Coin", 100}});
      (r == StoreWrite::Stored ? stored : conflicts) += r != StoreWrite::Failed ? 1 : 0;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(conflicts, kThreads - 1);
  const auto record = store.readRecord("u1").value();
  EXPECT_EQ(record["Coin"].get<int>() + record["IngameCoin"].get<int>(), 90) << "the winner's keys, both of them";
  EXPECT_EQ(store.writeKeys("u2", {{"Coin", 5}}, {{"Coin", nullptr}}), StoreWrite::Stored) << "absent as expected";
  EXPECT_EQ(store.writeKeys("u2", {{"Coin", 6}}, {{"Coin", nullptr}}), StoreWrite::Conflict);
  EXPECT_EQ(store.writeKeys("u2", {{"Coin", 6}}, {{"Coin", "5"}}), StoreWrite::Stored) << "numbers by value";
}

TEST(SqliteProfileStoreTest, OfChangesFromOneBaseAtOnceExactlyOneLands) {
  auto dir = freshDataDir("cas");
  std::filesystem::create_directories(dir);
  SqliteProfileStore store(dir / "p.db");
  oneOfManyLands(store);
}

TEST(PostgresProfileStoreTest, OfChangesFromOneBaseAtOnceExactlyOneLands) {
  kop::test::PostgresInstance pg;
  if (!pg.installed()) GTEST_SKIP() << pg.skipReason();
  ASSERT_TRUE(pg.available()) << pg.skipReason();
  PostgresPool pool(pg.url(), 8);
  pool.migrate();
  PostgresProfileStore store(pool);
  oneOfManyLands(store);
}

}  // namespace
}  // namespace kop::cloud::test
