// Several keys of a record changed together: all stored or none, and "CodeRedeemed" keeps each code once.
#include "cloud_fixture.h"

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

}  // namespace
}  // namespace kop::cloud::test
