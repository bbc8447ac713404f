#pragma once
// The real cloud service on a free loopback port, and clients whose account services talk to it over HTTP.
#include <httplib.h>

#include "account_fixture.h"
#include "cloud/cloud_server.h"

namespace kop::account::test {

inline constexpr const char* kOperatorToken = "operator-token-for-account-tests";
inline constexpr const char* kSocialPassword = "social-password-for-account-tests";

class CloudStack : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud::CloudServerConfig config;
    config.dataDir = dataDir_;
    config.port = 0;
    config.settings.passwordHashStrength = cloud::PasswordHashStrength::Minimum;
    config.settings.operatorToken = kOperatorToken;
    server_ = std::make_unique<cloud::CloudServer>(config);
    server_->start();
    harness.realTime = true;
  }
  void TearDown() override {
    harness.clients.clear();
    server_.reset();
    std::filesystem::remove_all(dataDir_);
  }

  AccountSettings settings() const {
    AccountSettings s;
    s.cloudUrl = server_->baseUrl();
    s.credentialStore = "file";
    s.socialAccountPassword = kSocialPassword;
    s.privilegedAccounts = privileged;
    s.headlessSocialEmail = providerEmail;
    s.reservedDisplayName = "KOPRATU";
    s.reservedNameAccount = "owner@kopratu.test";
    return s;
  }
  // A client on the real service; the same name again is a restart on the same home folder.
  Client& client(const std::string& name, const std::function<void(client::ClientContext&)>& prepare = {}) {
    const auto s = settings();
    return harness.add(
        name, AccountHarness::ServicesFactory([s](client::ClientContext& ctx) { return makeAccountServices(ctx, s); }),
        prepare);
  }

  httplib::Client raw() const {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_connection_timeout(5);
    return c;
  }
  // Opens the link of the newest mail, as the player would in a browser.
  bool openLatestMail() {
    auto c = raw();
    auto box = c.Get("/webshop/outbox?limit=1", {{"Authorization", std::string("Bearer ") + kOperatorToken}});
    if (!box || box->status != 200) return false;
    auto mails = json::parse(box->body)["mails"];
    if (mails.empty()) return false;
    auto link = mails[0]["link"].get<std::string>();
    auto path = link.substr(link.find('/', link.find("://") + 3));
    auto opened = c.Get(path.c_str());
    return opened && opened->status == 200;
  }
  // A confirmed web shop account, made straight on the service.
  void webShopAccount(const std::string& user, const std::string& email, const std::string& password) {
    auto c = raw();
    auto r = c.Post("/webshop/register", json{{"username", user}, {"password", password}, {"email", email}}.dump(),
                    "application/json");
    ASSERT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
    ASSERT_TRUE(openLatestMail());
  }

  AccountHarness harness{"cloud"};
  std::vector<std::string> privileged;
  std::string providerEmail;  // what the headless provider page is filled in with
  std::unique_ptr<cloud::CloudServer> server_;

 private:
  std::filesystem::path dataDir_ = freshFolder("cloud-data");
};

}  // namespace kop::account::test
