// The profile rules and the currency ledger of the cloud service over HTTP: what no client could write is
// refused with a clear code and stores nothing; a purchase lands whole or not at all, even when the service
// stops while it is on its way; every currency change is listed by `kopratu-server ledger ACCOUNT`.
#include <cstdio>
#include <thread>

#include "cloud/ledger_sqlite_store.h"
#include "cloud/sqlite_db.h"
#include "cloud_fixture.h"

namespace kop::cloud::test {
namespace {

class LedgerRulesTest : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    auto s = signUp("buyer@example.com");
    id_ = s["user"]["id"];
    token_ = s["accessToken"];
  }
  Answer put(const std::string& key, const json& value) {
    return call("PUT", "/db/Users/" + id_ + "/" + key, value.dump(), bearer(token_));
  }
  Answer change(const json& values, const std::string& reason) {
    return call("POST", "/db/Users/" + id_, json{{"values", values}, {"reason", reason}}.dump(), bearer(token_));
  }
  json record() { return call("GET", "/db/Users/" + id_, "", bearer(token_)).body; }
  std::string ledgerOutput() {
    const std::string cmd = std::string(KOP_SERVER_EXECUTABLE) + " --data " + dataDir_.string() + " ledger " + id_;
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      EXPECT_EQ(::pclose(p), 0) << cmd;
    }
    return out;
  }

  std::string id_, token_;
};

TEST_F(LedgerRulesTest, WhatNoClientCouldWriteIsRefusedAndNothingIsStored) {
  ASSERT_EQ(change({{"Coin", 100}, {"EmoteUnlock", {"Laugh", "Angry"}}, {"PoliceUnlockCharacters", {"POL01"}}}, "seed")
                .status,
            204);
  const json before = record();
  struct Case {
    const char* what;
    json values;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"a forged negative balance", {{"Coin", -5}}, "negative_balance"},
      {"a negative lifetime total", {{"TotalCollectedDiamond", "-1"}}, "negative_balance"},
      {"a non-integer amount", {{"Diamond", 2.5}}, "wrong_type"},
      {"an out-of-range amount", {{"Diamond", 4294967296LL}}, "wrong_type"},
      {"an unknown unlock", {{"PoliceUnlockCharacters", {"POL01", "GOLDEN_GUN"}}}, "unknown_item"},
      {"an unknown release", {{"UnlockBuyEmote", {"Dab"}}}, "unknown_item"},
      {"a robber code in the police list", {{"PoliceUnlockCharacters", {"ROB01"}}}, "unknown_item"},
      {"an unowned loadout entry", {{"CurrentEmoteSlot", {"Laugh", "Cool", "Laugh", "Angry"}}}, "not_owned"},
      {"an unknown loadout entry", {{"CurrentQuickchatSlotPolice", {"NOPE"}}}, "unknown_item"},
      {"a purchase that would overdraw",
       {{"PoliceUnlockCharacters", {"POL01", "POL02"}}, {"Coin", -2400}},
       "negative_balance"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto batch = change(k.values, "forged");
    EXPECT_EQ(batch.status, 400);
    EXPECT_EQ(batch.code(), k.code);
    EXPECT_FALSE(batch.body["error"]["message"].get<std::string>().empty());
    if (k.values.size() == 1) {
      const auto one = put(k.values.begin().key(), k.values.begin().value());
      EXPECT_EQ(one.status, 400);
      EXPECT_EQ(one.code(), k.code) << "a single-key write meets the same rules";
    }
  }
  EXPECT_EQ(record(), before);
  EXPECT_EQ(put("CurrentEmoteSlot", {"Laugh", "Angry", "Laugh", "Angry"}).status, 204) << "owned entries are fine";
}

TEST_F(LedgerRulesTest, APurchaseIsOneChangeAndTheLedgerListsIt) {
  ASSERT_EQ(put("Coin", 3000).status, 204);
  ASSERT_EQ(
      change({{"PoliceUnlockCharacters", {"POL01", "POL02"}}, {"UnlockBuyPolice", {"POL01", "POL02"}}, {"Coin", 500}},
             "shop POL02 kesh")
          .status,
      204);
  const json r = record();
  EXPECT_EQ(r["Coin"], 500);
  EXPECT_EQ(r["PoliceUnlockCharacters"], json({"POL01", "POL02"}));
  ASSERT_EQ(put("Username", "ROBBY").status, 204);  // not a currency: no line

  const std::string out = ledgerOutput();
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < out.size();) {
    const auto end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 2u) << out;
  EXPECT_NE(lines[0].find("\tCoin\tnull\t3000\t"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\tCoin\t3000\t500\tshop POL02 kesh"), std::string::npos) << lines[1];
}

TEST_F(LedgerRulesTest, TheLedgerCannotBeRewritten) {
  ASSERT_EQ(put("Diamond", 40).status, 204);
  server_.reset();  // the service lets go of its files
  SqliteDb db(dataDir_ / "ledger.db");
  EXPECT_THROW(db.exec("UPDATE currency_ledger SET new_value = '999999'"), std::exception);
  EXPECT_THROW(db.exec("DELETE FROM currency_ledger"), std::exception);
  SqliteLedgerStore store(dataDir_ / "ledger.db");
  ASSERT_EQ(store.list(id_).size(), 1u);
  EXPECT_EQ(store.list(id_)[0].newValue, 40);
}

TEST_F(LedgerRulesTest, AServiceStoppedWhileAPurchaseIsOnItsWayKeepsItWholeOrNotAtAll) {
  ASSERT_EQ(put("Coin", 9000).status, 204);
  const char* codes[] = {"POL02", "POL03", "POL02"};
  int landed = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const json before = record();
    const int coin = before.value("Coin", 0);
    json owned = before.value("PoliceUnlockCharacters", json::array({"POL01"}));
    owned.push_back(codes[round]);
    std::atomic<int> status{0};
    std::thread sender([&] {
      status = change({{"PoliceUnlockCharacters", owned}, {"Coin", coin - 1000}}, "shop").status;
    });
    // Stop the service while the request is on its way (at a different moment each round).
    std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
    server_->stop();
    sender.join();
    startServer(testSettings());
    const json after = record();
    const bool granted = after.value("PoliceUnlockCharacters", json()) == owned;
    const bool charged = after.value("Coin", 0) == coin - 1000;
    EXPECT_EQ(granted, charged) << "the grant and the charge land together: " << after.dump();
    if (status == 204) {
      EXPECT_TRUE(granted) << "an acknowledged purchase is kept";
    }
    landed += granted;
  }
  SUCCEED() << landed << " of 3 purchases landed before the stop";
}

}  // namespace
}  // namespace kop::cloud::test
