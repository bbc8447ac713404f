#pragma once
// CloudAuth and CloudDatabase over HTTP against the cloud service (server/cloud). One
// object holds one player's session: its access token signs the database requests, and
// an expired access token is renewed once with the refresh token before giving up.
#include <memory>
#include <optional>
#include <string>

#include "platform/cloud.h"
#include "platform/http.h"
#include "platform/store.h"

namespace kop::account {

class HttpCloud final : public platform::CloudAuth, public platform::CloudDatabase, public platform::ReceiptVerifier {
 public:
  // `baseUrl` like "http://127.0.0.1:7380"; the client outlives this object.
  HttpCloud(platform::HttpClient& http, std::string baseUrl);

  void signIn(const std::string& email, const std::string& password, const std::string& webShopToken,
              platform::CloudCallback<platform::CloudUser> done) override;
  void createUser(const std::string& email, const std::string& password, const std::string& webShopToken,
                  platform::CloudCallback<platform::CloudUser> done) override;
  void updateDisplayName(const std::string& name, platform::CloudCallback<platform::CloudUser> done) override;
  void signOut(platform::CloudCallback<platform::CloudNothing> done) override;
  std::optional<platform::CloudUser> currentUser() const override { return user_; }
  std::string sessionToken() const override { return accessToken_; }

  void readRecord(const std::string& accountId, platform::CloudCallback<std::optional<nlohmann::json>> done) override;
  void writeKeys(const std::string& accountId, const nlohmann::json& values, const nlohmann::json& expected,
                 const std::string& reason, platform::CloudCallback<platform::CloudNothing> done) override;
  void writeKey(const std::string& accountId, const std::string& key, const nlohmann::json& value,
                platform::CloudCallback<platform::CloudNothing> done) override;

  // POST /cloud/receipts: the cloud credits the goldbar of a verified store receipt.
  void verifyReceipt(const std::string& receipt, platform::CloudCallback<platform::ReceiptCredit> done) override;

  // Both interfaces poll the same HTTP client.
  std::size_t poll() override { return http_.poll(); }

 private:
  void startSession(const std::string& path, const std::string& email, const std::string& password,
                    const std::string& webShopToken, platform::CloudCallback<platform::CloudUser> done);
  // Sends with the access token; on "token_expired" refreshes once and sends again.
  void authorized(platform::HttpRequest request, platform::HttpCompletion done, bool mayRefresh = true);
  bool takeSession(const nlohmann::json& body);

  platform::HttpClient& http_;
  std::string baseUrl_;
  std::optional<platform::CloudUser> user_;
  std::string accessToken_;
  std::string refreshToken_;
  unsigned generation_ = 0;
  // Answers that arrive after this object is gone are dropped.
  std::shared_ptr<int> alive_ =
      std::make_shared<int>(0);  // bumps at sign-in and sign-out so late answers don't resurrect a session
};

}  // namespace kop::account
