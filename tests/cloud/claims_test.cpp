// The golden-box claim service: a code only for a signed-in player, a claim taken once, a reused, unknown or
// foreign code refused with a clear message, the list for the operator on loopback, and the store's memory
// across a restart.
#include <gtest/gtest.h>

#include "cloud/sqlite_claims_store.h"
#include "each_store.h"

namespace kop::cloud::test {
namespace {

class ClaimsTest : public CloudFixture {
 protected:
  std::string codeFor(const json& session) {
    auto a = post("/claims/goldenbox/codes", json::object(), bearer(session["accessToken"].get<std::string>()));
    EXPECT_EQ(a.status, 201) << a.text;
    return a.body.value("code", std::string());
  }
  Answer claim(const std::string& email, const std::string& code) {
    const std::string body = "entry.46875247=" + httplib::detail::encode_query_param(email) +
                             "&entry.1908782030=Mobile&entry.1128254389=" + code;
    return call("POST", "/claims/goldenbox", body, {}, "application/x-www-form-urlencoded");
  }
};
using ClaimsOnEachStore = OnEachStore<ClaimsTest>;

TEST_F(ClaimsTest, ACodeIsHandedToSignedInPlayersOnlyAndIsFiveSymbols) {
  EXPECT_EQ(post("/claims/goldenbox/codes", json::object()).status, 401);
  EXPECT_EQ(post("/claims/goldenbox/codes", json::object(), bearer("forged")).status, 401);
  auto s = signUp("winner@example.com");
  const auto a = codeFor(s), b = codeFor(s);
  for (const auto& code : {a, b}) {
    ASSERT_EQ(code.size(), 5u);
    for (char c : code) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << code;
  }
}

TEST_P(ClaimsOnEachStore, AClaimIsStoredOnceAndASecondPostOfTheSameCodeIsRefused) {
  auto s = signUp("winner@example.com");
  const auto code = codeFor(s);
  auto first = claim("Winner@Example.com", code);
  EXPECT_EQ(first.status, 200) << first.text;
  EXPECT_NE(first.text.find("received"), std::string::npos);
  auto again = claim("winner@example.com", code);
  EXPECT_EQ(again.status, 409);
  EXPECT_NE(again.text.find("already been used"), std::string::npos) << again.text;

  auto list = call("GET", "/claims/goldenbox/list");
  ASSERT_EQ(list.status, 200) << list.text;
  ASSERT_EQ(list.body.size(), 1u);
  EXPECT_EQ(list.body[0]["email"], "winner@example.com");
  EXPECT_EQ(list.body[0]["platform"], "Mobile");
  EXPECT_EQ(list.text.find(code), std::string::npos) << "the list never shows a code";
}

TEST_P(ClaimsOnEachStore, UnknownMalformedAndOtherPlayersCodesAreRefused) {
  auto s = signUp("winner@example.com");
  signUp("other@example.com");
  const auto code = codeFor(s);
  struct Case {
    const char* email;
    std::string code;
    int status;
  };
  const Case cases[] = {
      {"other@example.com", code, 404},                                  // handed to another account
      {"winner@example.com", code == "AAAAA" ? "BBBBB" : "AAAAA", 404},  // never handed out
      {"winner@example.com", "AB<1>", 400},                              // not a code at all
      {"", code, 400},
  };
  for (const auto& c : cases) {
    auto a = claim(c.email, c.code);
    EXPECT_EQ(a.status, c.status) << c.email << " " << c.code << ": " << a.text;
    EXPECT_EQ(a.text.find("<1>"), std::string::npos) << "request text is escaped";
  }
  EXPECT_EQ(claim("winner@example.com", code).status, 200) << "the refusals spent nothing";
}

TEST_F(ClaimsTest, TheFormPageShowsTheThreeFieldsWithTheCode) {
  auto page = call("GET", "/claims/goldenbox?code=AB12C");
  ASSERT_EQ(page.status, 200);
  for (const char* field : {"entry.46875247", "entry.1908782030", "entry.1128254389", "AB12C"})
    EXPECT_NE(page.text.find(field), std::string::npos) << field;
  EXPECT_EQ(call("GET", "/claims/goldenbox?code=%3Cscript%3E").text.find("<script>"), std::string::npos);
}

TEST_P(ClaimsOnEachStore, ASpentCodeStaysSpentAfterARestart) {
  auto s = signUp("winner@example.com");
  const auto code = codeFor(s);
  ASSERT_EQ(claim("winner@example.com", code).status, 200);
  startServer(testSettings());
  EXPECT_EQ(claim("winner@example.com", code).status, 409);
  if (GetParam() == Store::Postgres) return;  // the list itself is checked beside the other process's
  SqliteClaimsStore store(dataDir_ / "claims.db");
  EXPECT_EQ(store.claims().size(), 1u);
}

KOP_ON_EACH_STORE(ClaimsOnEachStore);

}  // namespace
}  // namespace kop::cloud::test
