// Password hashing under load: a few slots bound how many argon2id hashes run at once, and the throttles
// count each attempt as it starts, so guesses sent together fare no better than guesses sent in turn.
#include <future>
#include <thread>
#include <vector>

#include "cloud/password_hasher.h"
#include "cloud_fixture.h"

namespace kop::cloud::test {
namespace {

TEST(PasswordHasherTest, SimultaneousHashesRunAtMostTheSlots) {
  PasswordHasher hasher(2, std::chrono::seconds(30), PasswordHashStrength::Interactive);
  std::vector<std::future<bool>> done;
  for (int i = 0; i < 6; ++i)
    done.push_back(std::async(std::launch::async, [&hasher, i] {
      auto h = hasher.hash("password-" + std::to_string(i));
      return h.ok() && hasher.verify(h.value(), "password-" + std::to_string(i)).value();
    }));
  for (auto& d : done) EXPECT_TRUE(d.get());
  EXPECT_EQ(hasher.counters().peakRunning, 2u);
  EXPECT_EQ(hasher.counters().running, 0u);
}

class HashingLimitsTest : public CloudFixture {
 protected:
  // Sends every request at once, each on its own connection; returns the answers.
  std::vector<Answer> together(const std::string& path, const std::vector<json>& bodies) {
    std::vector<std::future<Answer>> out;
    for (const auto& body : bodies)
      out.push_back(std::async(std::launch::async, [this, path, body] { return post(path, body); }));
    std::vector<Answer> answers;
    for (auto& f : out) answers.push_back(f.get());
    return answers;
  }
  static int count(const std::vector<Answer>& answers, int status) {
    int n = 0;
    for (const auto& a : answers) n += a.status == status;
    return n;
  }
};

TEST_F(HashingLimitsTest, SignUpsOverTheSlotsAreToldToComeBack) {
  auto s = testSettings();
  s.passwordHashStrength = PasswordHashStrength::Interactive;
  s.passwordHashSlots = 1;
  s.passwordHashWaitMillis = 0;
  startServer(s);
  std::vector<json> bodies;
  for (int i = 0; i < 6; ++i)
    bodies.push_back({{"email", "n" + std::to_string(i) + "@example.com"}, {"password", "pw-123456"}});
  const auto answers = together("/auth/signup", bodies);
  EXPECT_GE(count(answers, 201), 1);
  EXPECT_GE(count(answers, 503), 1);
  EXPECT_EQ(count(answers, 201) + count(answers, 503), 6);
  for (const auto& a : answers)
    if (a.status == 503) {
      EXPECT_EQ(a.code(), "busy");
      EXPECT_EQ(a.header("Retry-After"), "1");
    }
}

TEST_F(HashingLimitsTest, ParallelGuessesAreThrottledAsIfSentInTurn) {
  auto s = testSettings();
  s.passwordHashSlots = 64;  // none turned away for want of a slot
  s.throttleFreeAttemptsPerAddress = 20;
  startServer(s);
  signUp("target@example.com");
  webShopAccount("shopper", "shopper@example.com");

  struct Case {
    const char* what;
    const char* path;
    std::function<json(int)> body;
    int checked;  // attempts that reach the password check
  };
  const std::vector<Case> cases = {
      {"one cloud account", "/auth/signin",
       [](int) {
         return json{{"email", "target@example.com"}, {"password", "guess"}};
       },
       3},
      {"one web shop account", "/webshop/login",
       [](int) {
         return json{{"username", "shopper"}, {"password", "guess"}};
       },
       3},
      {"many accounts from one address", "/auth/signin",
       [](int i) {
         return json{{"email", "x" + std::to_string(i) + "@example.com"}, {"password", "guess"}};
       },
       20},
  };
  for (const auto& c : cases) {
    startServer(s);  // fresh throttles, same data
    std::vector<json> bodies;
    for (int i = 0; i < 48; ++i) bodies.push_back(c.body(i));
    const auto answers = together(c.path, bodies);
    EXPECT_EQ(48 - count(answers, 429), c.checked) << c.what;
  }
}

TEST_F(HashingLimitsTest, SignUpsAreThrottledPerAddress) {
  auto s = testSettings();
  s.throttleFreeSignUpsPerAddress = 3;
  startServer(s);
  for (int i = 0; i < 3; ++i) signUp("s" + std::to_string(i) + "@example.com");
  auto refused = post("/auth/signup", {{"email", "s9@example.com"}, {"password", "secret-pw"}});
  EXPECT_EQ(refused.status, 429);
  EXPECT_FALSE(refused.header("Retry-After").empty());
  // The web shop's registrations count on their own.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(post("/webshop/register", {{"username", "user" + std::to_string(i)},
                                         {"password", "shop-pass"},
                                         {"email", "u" + std::to_string(i) + "@example.com"}})
                  .status,
              201);
  EXPECT_EQ(
      post("/webshop/register", {{"username", "user9"}, {"password", "shop-pass"}, {"email", "u9@example.com"}}).status,
      429);
}

}  // namespace
}  // namespace kop::cloud::test
