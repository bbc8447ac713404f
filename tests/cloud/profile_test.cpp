// The profile database over HTTP: owner-only access, the key table, refused writes. Every case runs on
// both stores: the SQLite files and a PostgreSQL server of the test's own.
#include "cloud_fixture.h"
#include "support/database_servers.h"

namespace kop::cloud::test {
namespace {

enum class Store { Sqlite, Postgres };
void PrintTo(Store s, std::ostream* os) { *os << (s == Store::Sqlite ? "SQLite" : "PostgreSQL"); }

class ProfileTest : public CloudFixture, public ::testing::WithParamInterface<Store> {
 protected:
  void SetUp() override {
    if (GetParam() == Store::Postgres) {
      postgres_ = std::make_unique<kop::test::PostgresInstance>();
      if (!postgres_->installed()) GTEST_SKIP() << postgres_->skipReason();
      ASSERT_TRUE(postgres_->available()) << postgres_->skipReason();
      cloudDb_ = postgres_->url();
    }
    CloudFixture::SetUp();
    auto s = signUp("owner@example.com");
    id_ = s["user"]["id"];
    token_ = s["accessToken"];
  }
  Answer put(const std::string& key, const std::string& body) {
    return call("PUT", "/db/Users/" + id_ + "/" + key, body, bearer(token_));
  }
  json record() { return call("GET", "/db/Users/" + id_, "", bearer(token_)).body; }

  void TearDown() override {
    CloudFixture::TearDown();
    postgres_.reset();  // after the server, which holds connections to it
  }

  std::unique_ptr<kop::test::PostgresInstance> postgres_;
  std::string id_, token_;
};

TEST_P(ProfileTest, RecordIsReadWholeAndWrittenOneKeyAtATime) {
  EXPECT_TRUE(record().is_null());  // no record before the first write
  EXPECT_EQ(put("Username", R"("ROBBY")").status, 204);
  EXPECT_EQ(put("Coin", "12500").status, 204);
  EXPECT_EQ(put("Diamond", R"("40")").status, 204);  // numeric text is read back as a number too
  EXPECT_EQ(put("IngameCoin", "2147483647").status, 204);  // the largest amount; a negative one is refused
  EXPECT_EQ(put("PoliceUnlockCharacters", R"(["POL01","POL02","POL01"])").status, 204);
  EXPECT_EQ(put("CodeRedeemed", "[]").status, 204);
  EXPECT_EQ(put("Coin", "7").status, 204);  // a write replaces the key's value

  EXPECT_EQ(record(), json::parse(R"({"Username":"ROBBY","Coin":7,"Diamond":"40","IngameCoin":2147483647,
      "PoliceUnlockCharacters":["POL01","POL02","POL01"],"CodeRedeemed":[]})"));
}

TEST_P(ProfileTest, BadWritesAreRefusedAndStoreNothing) {
  const std::string longText(257, 'x');
  const std::string longItem(65, 'y');
  json longList = json::array();
  for (int i = 0; i < 513; ++i) longList.push_back("C");
  struct Case {
    std::string key, body, code;
  };
  const Case cases[] = {
      {"Coin", "{oops", "malformed_json"},
      {"Coin", "", "malformed_json"},
      {"Coin", R"("12a")", "wrong_type"},
      {"Coin", "1.5", "wrong_type"},
      {"Coin", "2147483648", "wrong_type"},
      {"Coin", "-2147483649", "wrong_type"},
      {"Coin", "[1]", "wrong_type"},
      {"Coin", "null", "wrong_type"},
      {"Username", "42", "wrong_type"},
      {"Gender", R"(["Male"])", "wrong_type"},
      {"EmoteUnlock", R"("E01")", "wrong_type"},
      {"EmoteUnlock", R"(["E01", 2])", "wrong_type"},
      {"EmoteUnlock", R"({"a":"b"})", "wrong_type"},
      {"Username", json(longText).dump(), "too_large"},
      {"EmoteUnlock", json::array({longItem}).dump(), "too_large"},
      {"EmoteUnlock", longList.dump(), "too_large"},
      {"Gold", "1", "unknown_key"},
      {"coin", "1", "unknown_key"},  // keys are case-sensitive
  };
  for (const auto& c : cases) {
    auto a = put(c.key, c.body);
    EXPECT_EQ(a.status, 400) << c.key << " " << c.body.substr(0, 40);
    EXPECT_EQ(a.code(), c.code) << c.key << " " << c.body.substr(0, 40);
  }
  EXPECT_TRUE(record().is_null());
}

TEST_P(ProfileTest, OversizedBodiesAreRefusedBeforeParsing) {
  auto settings = testSettings();
  settings.maxBodyBytes = 1024;
  startServer(settings);
  auto s = signUp("big@example.com");
  json list = json::array();
  for (int i = 0; i < 200; ++i) list.push_back("ITEM");
  auto a = call("PUT", "/db/Users/" + s["user"]["id"].get<std::string>() + "/EmoteUnlock", list.dump(),
                bearer(s["accessToken"]));
  EXPECT_EQ(a.status, 413);
  EXPECT_EQ(a.code(), "too_large");
}

TEST_P(ProfileTest, OnlyTheSignedInOwnerReachesARecord) {
  ASSERT_EQ(put("Coin", "100").status, 204);
  auto other = signUp("other@example.com");
  const std::string otherToken = other["accessToken"];
  const std::string path = "/db/Users/" + id_;

  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"another user", bearer(otherToken), 403},
      {"no token", {}, 401},
      {"made-up token", bearer("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), 401},
      {"not a bearer header", {{"Authorization", "Basic " + token_}}, 401},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("GET", path, "", c.headers).status, c.status) << c.what;
    EXPECT_EQ(call("PUT", path + "/Coin", "999999", c.headers).status, c.status) << c.what;
  }
  clock_->advance(3600);  // the owner's token has expired too
  EXPECT_EQ(call("GET", path, "", bearer(token_)).status, 401);
  EXPECT_EQ(call("PUT", path + "/Coin", "5", bearer(token_)).status, 401);

  auto again = post("/auth/signin", {{"email", "owner@example.com"}, {"password", "secret-pw"}});
  EXPECT_EQ(call("GET", path, "", bearer(again.body["accessToken"])).body, json({{"Coin", 100}}));
}

INSTANTIATE_TEST_SUITE_P(Stores, ProfileTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& store) { return store.param == Store::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace kop::cloud::test
