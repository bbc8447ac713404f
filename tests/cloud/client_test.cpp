// The client layers: the same scenarios against the HTTP implementation (real service on
// loopback, libcurl) and against the in-memory fake, so both keep the same rules.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "account/cloud/curl_http_client.h"
#include "account/cloud/http_cloud.h"
#include "account/cloud/http_webshop_login.h"
#include "cloud/cloud_server.h"
#include "cloud_fixture.h"
#include "support/fake_cloud_backend.h"

namespace kop::account {
namespace {

using kop::test::FakeCloudBackend;

using namespace std::chrono_literals;
using cloud::test::json;
using platform::CloudErrorKind;
using platform::CloudNothing;
using platform::CloudResult;
using platform::CloudUser;

std::string queryValue(const std::string& url, const std::string& name) {
  auto at = url.find(name + "=");
  if (at == std::string::npos) return {};
  auto end = url.find('&', at);
  return httplib::detail::decode_url(
      url.substr(at + name.size() + 1, end == std::string::npos ? end : end - at - name.size() - 1), false);
}

// Two players and one web shop login on the real service.
struct HttpStack {
  HttpStack() {
    cloud::CloudServerConfig config;
    config.dataDir = dataDir;
    config.port = 0;
    config.settings = cloud::test::testSettings();
    config.clock = clock;
    server = std::make_unique<cloud::CloudServer>(config);
    server->start();
    first = std::make_unique<HttpCloud>(http, server->baseUrl());
    second = std::make_unique<HttpCloud>(http, server->baseUrl());
    shop = std::make_unique<HttpWebShopLogin>(http, server->baseUrl());
  }
  // Members go in reverse order: the clients close their connections before the server stops.
  void poll() { http.poll(); }
  bool openLatestMailLink() {
    httplib::Client c("127.0.0.1", server->port());
    auto box = c.Get("/webshop/outbox?limit=1", {{"Authorization", "Bearer operator-secret-for-tests"}});
    if (!box || box->status != 200) return false;
    auto link = json::parse(box->body)["mails"][0]["link"].get<std::string>();
    auto opened = c.Get(cloud::test::pathOf(link).c_str());
    return opened && opened->status == 200;
  }
  // Submits the form of the newest mail's reset link.
  bool resetThroughLatestMail(const std::string& newPassword) {
    httplib::Client c("127.0.0.1", server->port());
    auto box = c.Get("/webshop/outbox?limit=1", {{"Authorization", "Bearer operator-secret-for-tests"}});
    if (!box || box->status != 200) return false;
    auto link = json::parse(box->body)["mails"][0]["link"].get<std::string>();
    auto done = kop::test::sendForm(c, cloud::test::pathOf(link), "/webshop/reset",
                                    "token=" + queryValue(link, "token") + "&password=" + newPassword);
    if (!done || done->status != 200)
      ADD_FAILURE() << "reset form: " << (done ? std::to_string(done->status) + " " + done->body : "no answer");
    return done && done->status == 200;
  }
  // What the browser ends at after the provider page.
  std::string providerRedirect(const std::string& provider, const std::string& email, const std::string& redirect) {
    httplib::Client c("127.0.0.1", server->port());
    const auto path = "/webshop/social/" + provider + "/authorize";
    auto r = kop::test::sendForm(c, path + "?redirect_uri=" + httplib::detail::encode_query_param(redirect), path,
                                 "email=" + httplib::detail::encode_query_param(email) +
                                     "&redirect_uri=" + httplib::detail::encode_query_param(redirect) + "&state=st");
    return r && r->status == 302 ? r->get_header_value("Location") : std::string();
  }

  struct Folder {
    std::filesystem::path path = cloud::test::freshDataDir("client");
    ~Folder() { std::filesystem::remove_all(path); }
  } folder;
  std::filesystem::path dataDir = folder.path;
  std::shared_ptr<cloud::ManualClock> clock = std::make_shared<cloud::ManualClock>();
  std::unique_ptr<cloud::CloudServer> server;
  CurlHttpClient http{2};
  std::unique_ptr<HttpCloud> first, second;
  std::unique_ptr<HttpWebShopLogin> shop;
};

struct FakeStack {
  void poll() {
    first->poll();
    second->poll();
    shop->poll();
  }
  bool openLatestMailLink() {
    return !backend.outbox().empty() && backend.openConfirmLink(backend.outbox().back().link);
  }
  bool resetThroughLatestMail(const std::string& newPassword) {
    return !backend.outbox().empty() && backend.openResetLink(backend.outbox().back().link, newPassword);
  }
  std::string providerRedirect(const std::string& provider, const std::string& email, const std::string& redirect) {
    return backend.authorizeSocial(provider, email, redirect, "st");
  }
  FakeCloudBackend backend;
  std::unique_ptr<EmbeddedCloud> first = std::make_unique<EmbeddedCloud>(backend);
  std::unique_ptr<EmbeddedCloud> second = std::make_unique<EmbeddedCloud>(backend);
  std::unique_ptr<EmbeddedWebShopLogin> shop = std::make_unique<EmbeddedWebShopLogin>(backend);
};

template <class Stack>
class CloudClientTest : public ::testing::Test {
 protected:
  // Starts a call and polls until its callback has run (on this thread).
  template <class T, class Start>
  CloudResult<T> await(Start start) {
    std::optional<CloudResult<T>> got;
    const auto caller = std::this_thread::get_id();
    start([&](const CloudResult<T>& r) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      got = r;
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!got && std::chrono::steady_clock::now() < deadline) {
      s.poll();
      if (!got) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(got.has_value()) << "no answer";
    return got.value_or(CloudResult<T>(platform::CloudError{CloudErrorKind::Other, "no_answer", "no answer", 0}));
  }
  CloudResult<CloudUser> signIn(platform::CloudAuth& a, const std::string& email, const std::string& pw,
                                const std::string& proof = "") {
    return await<CloudUser>([&](auto done) { a.signIn(email, pw, proof, done); });
  }
  CloudResult<CloudUser> createUser(platform::CloudAuth& a, const std::string& email, const std::string& pw,
                                    const std::string& proof = "") {
    return await<CloudUser>([&](auto done) { a.createUser(email, pw, proof, done); });
  }
  CloudResult<CloudNothing> write(platform::CloudDatabase& d, const std::string& id, const std::string& key,
                                  const json& v) {
    return await<CloudNothing>([&](auto done) { d.writeKey(id, key, v, done); });
  }
  CloudResult<std::optional<json>> read(platform::CloudDatabase& d, const std::string& id) {
    return await<std::optional<json>>([&](auto done) { d.readRecord(id, done); });
  }
  static CloudErrorKind kind(const auto& result) { return result.ok() ? CloudErrorKind::Other : result.error().kind; }

  Stack s;
};

using Stacks = ::testing::Types<HttpStack, FakeStack>;
TYPED_TEST_SUITE(CloudClientTest, Stacks);

TYPED_TEST(CloudClientTest, FirstSignInRegistersAndOnlyTheOwnerReachesTheRecord) {
  auto& a = *this->s.first;
  auto& b = *this->s.second;
  EXPECT_EQ(this->kind(this->signIn(a, "new@example.com", "secret-pw")), CloudErrorKind::UserNotFound);
  auto created = this->createUser(a, "new@example.com", "secret-pw");
  ASSERT_TRUE(created.ok()) << created.error().message;
  const auto id = created.value().id;
  ASSERT_TRUE(a.currentUser().has_value());
  EXPECT_EQ(a.currentUser()->id, id);

  auto empty = this->read(a, id);
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty.value().has_value());
  EXPECT_TRUE(this->write(a, id, "Coin", 120).ok());
  EXPECT_TRUE(this->write(a, id, "EmoteUnlock", json::array({"Laugh", "Angry"})).ok());
  EXPECT_EQ(this->kind(this->write(a, id, "Coin", "lots")), CloudErrorKind::BadValue);
  EXPECT_EQ(this->kind(this->write(a, id, "NoSuchKey", 1)), CloudErrorKind::BadValue);
  auto record = this->read(a, id);
  ASSERT_TRUE(record.ok() && record.value().has_value());
  EXPECT_EQ(*record.value(), json({{"Coin", 120}, {"EmoteUnlock", {"Laugh", "Angry"}}}));

  // A second player, signed in or not, gets nowhere near it.
  EXPECT_EQ(this->kind(this->read(b, id)), CloudErrorKind::NotSignedIn);
  ASSERT_TRUE(this->createUser(b, "other@example.com", "secret-pw").ok());
  EXPECT_EQ(this->kind(this->read(b, id)), CloudErrorKind::Forbidden);
  EXPECT_EQ(this->kind(this->write(b, id, "Coin", 999999)), CloudErrorKind::Forbidden);

  EXPECT_TRUE(this->template await<CloudNothing>([&](auto done) { a.signOut(done); }).ok());
  EXPECT_FALSE(a.currentUser().has_value());
  EXPECT_EQ(this->kind(this->write(a, id, "Coin", 1)), CloudErrorKind::NotSignedIn);
  ASSERT_TRUE(this->signIn(a, "NEW@example.com", "secret-pw").ok());
  EXPECT_EQ((*this->read(a, id).value())["Coin"], 120);
}

TYPED_TEST(CloudClientTest, ErrorKindsTheSignInActsOn) {
  auto& a = *this->s.first;
  ASSERT_TRUE(this->createUser(a, "used@example.com", "secret-pw").ok());
  EXPECT_EQ(this->kind(this->signIn(a, "broken-address", "secret-pw")), CloudErrorKind::InvalidEmail);
  EXPECT_EQ(this->kind(this->signIn(a, "", "secret-pw")), CloudErrorKind::MissingEmail);
  EXPECT_EQ(this->kind(this->signIn(a, "used@example.com", "nope-nope")), CloudErrorKind::WrongPassword);
  EXPECT_EQ(this->kind(this->createUser(a, "used@example.com", "secret-pw")), CloudErrorKind::EmailAlreadyInUse);
  EXPECT_EQ(this->kind(this->createUser(a, "", "secret-pw")), CloudErrorKind::MissingEmail);

  auto renamed = this->template await<CloudUser>([&](auto done) { a.updateDisplayName("ROBBY", done); });
  ASSERT_TRUE(renamed.ok());
  EXPECT_EQ(renamed.value().displayName, "ROBBY");
  const auto again = this->signIn(a, "used@example.com", "secret-pw");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().displayName, "ROBBY");
}

TYPED_TEST(CloudClientTest, WebShopEmailAndSocialSignInLeadToTheCloudAccount) {
  auto& shop = *this->s.shop;
  auto& a = *this->s.first;
  using platform::WebShopToken;
  using platform::WebShopUserInfo;

  ASSERT_TRUE(this->template await<CloudNothing>(
                      [&](auto done) { shop.registerUser("robby", "shop-pass", "robby@example.com", done); })
                  .ok());
  auto early = this->template await<WebShopToken>([&](auto done) { shop.signIn("robby", "shop-pass", true, done); });
  EXPECT_EQ(this->kind(early), CloudErrorKind::NotConfirmed);
  ASSERT_TRUE(this->s.openLatestMailLink());
  auto token =
      this->template await<WebShopToken>([&](auto done) { shop.signIn("robby@example.com", "shop-pass", true, done); });
  ASSERT_TRUE(token.ok());
  auto info = this->template await<WebShopUserInfo>([&](auto done) { shop.userInfo(token.value().accessToken, done); });
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value().email, "robby@example.com");

  // Social: the provider page ends at the redirect with a code, exchanged once.
  const std::string redirect = "http://127.0.0.1:7/done";
  EXPECT_NE(shop.socialSignInUrl("Google", redirect, "st").find("Google"), std::string::npos);
  const auto landed = this->s.providerRedirect("Google", "fan@example.com", redirect);
  const auto code = queryValue(landed, "code");
  ASSERT_FALSE(code.empty()) << landed;
  EXPECT_EQ(queryValue(landed, "state"), "st");
  auto social = this->template await<WebShopToken>([&](auto done) { shop.exchangeCode(code, redirect, done); });
  ASSERT_TRUE(social.ok());
  EXPECT_EQ(this->kind(this->template await<WebShopToken>([&](auto done) { shop.exchangeCode(code, redirect, done); })),
            CloudErrorKind::InvalidCode);
  auto who = this->template await<WebShopUserInfo>([&](auto done) { shop.userInfo(social.value().accessToken, done); });
  ASSERT_TRUE(who.ok());
  EXPECT_EQ(who.value().provider, "Google");

  const auto cloudEmail = who.value().email + "gg";
  const auto proof = social.value().accessToken;
  EXPECT_EQ(this->kind(this->createUser(a, cloudEmail, "shared-social-pw")), CloudErrorKind::SocialProofRequired);
  EXPECT_EQ(this->kind(this->signIn(a, cloudEmail, "shared-social-pw", proof)), CloudErrorKind::UserNotFound);
  ASSERT_TRUE(this->createUser(a, cloudEmail, "shared-social-pw", proof).ok());
  EXPECT_EQ(this->kind(this->signIn(*this->s.second, cloudEmail, "shared-social-pw")),
            CloudErrorKind::SocialProofRequired);
  EXPECT_TRUE(this->signIn(*this->s.second, cloudEmail, "shared-social-pw", proof).ok());
}

TYPED_TEST(CloudClientTest, AfterAWebShopResetTheNewPasswordOpensTheCloudAccountWithItsProof) {
  auto& shop = *this->s.shop;
  auto& a = *this->s.first;
  using platform::WebShopToken;
  const auto shopSignIn = [&](const std::string& pw) {
    return this->template await<WebShopToken>([&](auto done) { shop.signIn("resa", pw, true, done); });
  };
  ASSERT_TRUE(this->template await<CloudNothing>(
                      [&](auto done) { shop.registerUser("resa", "old-pass-1", "resa@example.com", done); })
                  .ok());
  ASSERT_TRUE(this->s.openLatestMailLink());
  auto before = shopSignIn("old-pass-1");
  ASSERT_TRUE(before.ok());
  ASSERT_TRUE(this->createUser(a, "resa@example.com", "old-pass-1", before.value().accessToken).ok());

  ASSERT_TRUE(this->template await<CloudNothing>([&](auto done) { shop.resetPassword("resa", done); }).ok());
  ASSERT_TRUE(this->s.resetThroughLatestMail("new-pass-1"));
  auto after = shopSignIn("new-pass-1");
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(this->kind(this->signIn(a, "resa@example.com", "new-pass-1")), CloudErrorKind::WrongPassword);
  EXPECT_TRUE(this->signIn(a, "resa@example.com", "new-pass-1", after.value().accessToken).ok());
  EXPECT_TRUE(this->signIn(*this->s.second, "resa@example.com", "new-pass-1").ok());
}

class HttpCloudOnlyTest : public CloudClientTest<HttpStack> {};

TEST_F(HttpCloudOnlyTest, ExpiredAccessTokenIsRenewedOnceWithTheRefreshToken) {
  auto& a = *s.first;
  auto created = createUser(a, "long@example.com", "secret-pw");
  ASSERT_TRUE(created.ok());
  s.clock->advance(3600);  // past the access token, well within the refresh token
  EXPECT_TRUE(write(a, created.value().id, "Coin", 5).ok());
  s.clock->advance(40LL * 24 * 3600);  // past both
  EXPECT_EQ(kind(write(a, created.value().id, "Coin", 6)), CloudErrorKind::NotSignedIn);
}

TEST_F(HttpCloudOnlyTest, UnreachableServiceIsANetworkError) {
  const int port = s.server->port();
  s.server->stop();
  HttpCloud offline(s.http, "http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(kind(signIn(offline, "x@example.com", "secret-pw")), CloudErrorKind::Network);
}

}  // namespace
}  // namespace kop::account
