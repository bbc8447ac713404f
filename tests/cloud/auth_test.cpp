// Cloud authentication over HTTP: error kinds, sessions, expiry, revocation, back-off.
#include <fstream>

#include "each_store.h"

namespace kop::cloud::test {
namespace {

class AuthTest : public CloudFixture {};
using AuthOnEachStore = OnEachStore<AuthTest>;

TEST_P(AuthOnEachStore, SignInAndRegistrationErrorsCarryStableCodes) {
  signUp("taken@example.com");
  struct Case {
    const char* path;
    json body;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"/auth/signin", {{"password", "secret-pw"}}, 400, "missing_email"},
      {"/auth/signin", {{"email", ""}, {"password", "secret-pw"}}, 400, "missing_email"},
      {"/auth/signin", {{"email", "not-an-address"}, {"password", "secret-pw"}}, 400, "invalid_email"},
      {"/auth/signin", {{"email", "a@b"}, {"password", "secret-pw"}}, 400, "invalid_email"},
      {"/auth/signin", {{"email", "nobody@example.com"}, {"password", "secret-pw"}}, 404, "user_not_found"},
      {"/auth/signin", {{"email", "taken@example.com"}, {"password", "wrong-pw"}}, 401, "wrong_password"},
      {"/auth/signin", {{"email", "taken@example.com"}}, 400, "missing_password"},
      {"/auth/signup", {{"email", "TAKEN@example.com"}, {"password", "secret-pw"}}, 409, "email_in_use"},
      {"/auth/signup", {{"password", "secret-pw"}}, 400, "missing_email"},
      {"/auth/signup", {{"email", "x y@example.com"}, {"password", "secret-pw"}}, 400, "invalid_email"},
      {"/auth/signup", {{"email", "new@example.com"}, {"password", "123"}}, 400, "weak_password"},
  };
  for (const auto& c : cases) {
    auto a = post(c.path, c.body);
    EXPECT_EQ(a.status, c.status) << c.path << " " << c.body.dump();
    EXPECT_EQ(a.code(), c.code) << c.path << " " << c.body.dump();
    EXPECT_FALSE(a.body["error"].value("message", std::string()).empty());
  }
  EXPECT_EQ(call("POST", "/auth/signin", "{not json").code(), "malformed_json");
}

TEST_P(AuthOnEachStore, SessionLifecycleWithDisplayNameRefreshAndSignOut) {
  auto created = signUp("Player@Example.com");
  const auto id = created["user"]["id"].get<std::string>();
  EXPECT_EQ(created["user"]["email"], "player@example.com");
  EXPECT_EQ(created["user"]["displayName"], "");

  auto named = call("PUT", "/auth/display-name", json{{"displayName", "ROBBY"}}.dump(), bearer(created["accessToken"]));
  ASSERT_EQ(named.status, 200) << named.text;
  auto session = post("/auth/signin", {{"email", "player@example.com"}, {"password", "secret-pw"}});
  ASSERT_EQ(session.status, 200);
  EXPECT_EQ(session.body["user"]["id"], id);
  EXPECT_EQ(session.body["user"]["displayName"], "ROBBY");

  // A refresh hands out a new pair and retires the old one.
  auto refreshed = post("/auth/refresh", {{"refreshToken", session.body["refreshToken"]}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.text;
  EXPECT_EQ(call("GET", "/db/Users/" + id, "", bearer(session.body["accessToken"])).status, 401);
  EXPECT_EQ(post("/auth/refresh", {{"refreshToken", session.body["refreshToken"]}}).code(), "invalid_token");
  const auto access = refreshed.body["accessToken"].get<std::string>();
  EXPECT_EQ(call("GET", "/db/Users/" + id, "", bearer(access)).status, 200);

  // Sign-out revokes both tokens of the session, and only that session.
  EXPECT_EQ(call("POST", "/auth/signout", "", bearer(access)).status, 204);
  EXPECT_EQ(call("GET", "/db/Users/" + id, "", bearer(access)).code(), "invalid_token");
  EXPECT_EQ(post("/auth/refresh", {{"refreshToken", refreshed.body["refreshToken"]}}).code(), "invalid_token");
  EXPECT_EQ(call("GET", "/db/Users/" + id, "", bearer(created["accessToken"])).status, 200);
}

TEST_P(AuthOnEachStore, AccessTokensExpireAndRefreshTokensOutliveThem) {
  auto s = signUp("clock@example.com");
  const auto id = s["user"]["id"].get<std::string>();
  const auto accessLife = s["expiresIn"].get<std::int64_t>();
  clock_->advance(accessLife - 1);
  EXPECT_EQ(call("GET", "/db/Users/" + id, "", bearer(s["accessToken"])).status, 200);
  clock_->advance(1);
  auto late = call("GET", "/db/Users/" + id, "", bearer(s["accessToken"]));
  EXPECT_EQ(late.status, 401);
  EXPECT_EQ(late.code(), "token_expired");
  auto renewed = post("/auth/refresh", {{"refreshToken", s["refreshToken"]}});
  ASSERT_EQ(renewed.status, 200);
  EXPECT_EQ(call("GET", "/db/Users/" + id, "", bearer(renewed.body["accessToken"])).status, 200);

  clock_->advance(s["refreshExpiresIn"].get<std::int64_t>());
  EXPECT_EQ(post("/auth/refresh", {{"refreshToken", renewed.body["refreshToken"]}}).status, 401);
}

TEST_P(AuthOnEachStore, RepeatedFailuresForOneAccountAreSlowedDownExponentially) {
  signUp("target@example.com");
  const json wrong = {{"email", "target@example.com"}, {"password", "guess"}};
  const json right = {{"email", "target@example.com"}, {"password", "secret-pw"}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(post("/auth/signin", wrong).code(), "wrong_password");

  // Locked now: even the right password waits, and the answer says for how long.
  auto locked = post("/auth/signin", right);
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.code(), "too_many_attempts");
  EXPECT_EQ(locked.header("Retry-After"), "1");

  clock_->advance(1);
  EXPECT_EQ(post("/auth/signin", wrong).code(), "wrong_password");
  EXPECT_EQ(post("/auth/signin", right).header("Retry-After"), "2");
  clock_->advance(2);
  EXPECT_EQ(post("/auth/signin", wrong).code(), "wrong_password");
  EXPECT_EQ(post("/auth/signin", right).header("Retry-After"), "4");

  clock_->advance(4);
  EXPECT_EQ(post("/auth/signin", right).status, 200);
  // Success clears the account's count.
  EXPECT_EQ(post("/auth/signin", wrong).code(), "wrong_password");
  EXPECT_EQ(post("/auth/signin", right).status, 200);
}

TEST_P(AuthOnEachStore, ManyFailuresFromOneAddressAreSlowedDownAcrossAccounts) {
  auto settings = testSettings();
  settings.throttleFreeAttemptsPerAddress = 4;
  startServer(settings);
  signUp("a@example.com");
  signUp("b@example.com");
  post("/auth/signin", {{"email", "a@example.com"}, {"password", "guess1"}});
  post("/auth/signin", {{"email", "b@example.com"}, {"password", "guess1"}});
  post("/auth/signin", {{"email", "c@example.com"}, {"password", "guess1"}});
  EXPECT_EQ(post("/auth/signin", {{"email", "d@example.com"}, {"password", "guess1"}}).code(), "user_not_found");
  auto blocked = post("/auth/signin", {{"email", "a@example.com"}, {"password", "secret-pw"}});
  EXPECT_EQ(blocked.status, 429);
  EXPECT_FALSE(blocked.header("Retry-After").empty());
}

TEST_F(AuthTest, StoredSecretsAreNotReadableFromTheDatabaseFiles) {
  auto s = signUp("hash@example.com", "plain-password-123");
  server_->stop();
  std::string everything;
  for (const auto& f : std::filesystem::directory_iterator(dataDir_)) {
    std::ifstream in(f.path(), std::ios::binary);
    everything.append(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(everything.find("plain-password-123"), std::string::npos);
  EXPECT_EQ(everything.find(s["accessToken"].get<std::string>()), std::string::npos);
  EXPECT_EQ(everything.find(s["refreshToken"].get<std::string>()), std::string::npos);
  EXPECT_NE(everything.find("$argon2id$"), std::string::npos);
}

KOP_ON_EACH_STORE(AuthOnEachStore);

}  // namespace
}  // namespace kop::cloud::test
