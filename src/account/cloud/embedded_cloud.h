#pragma once
// The embedded single-process cloud: what an in-process run (`kopratu --inprocess`) signs in to
// when no cloud service address is configured, so a whole match with accounts and profiles runs
// in one process with nothing else started. One EmbeddedCloudBackend holds the accounts, records
// and web shop users; each client gets its own EmbeddedCloud (session) and EmbeddedWebShopLogin
// on it. The rules are the real service's (server/cloud): owner-only records, the profile key
// table and size limits, the same error codes, social accounts only with web shop proof. Answers
// wait until poll(), as over the network. Nothing is kept after the run; token lifetimes and
// sign-in back-off are not modelled. Mail is not sent: it waits in outbox(), and its links are
// followed with openConfirmLink/openResetLink.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "account/cloud/profile_schema.h"
#include "platform/cloud.h"

namespace kop::account {

class EmbeddedCloudBackend {
 public:
  explicit EmbeddedCloudBackend(ProfileLimits limits = {}) : limits_(limits) {}

  virtual ~EmbeddedCloudBackend() = default;

  // Direct views, for whoever hosts the run (and tests).
  std::optional<nlohmann::json> record(const std::string& accountId) const;
  std::optional<platform::CloudUser> userByEmail(const std::string& email) const;
  struct Mail {
    std::string recipient;
    std::string subject;
    std::string link;  // "embedded://confirm/<token>" or "embedded://reset/<token>"
  };
  const std::vector<Mail>& outbox() const { return outbox_; }
  // What opening a mail link does; false when the link is unknown or used.
  bool openConfirmLink(const std::string& link);
  bool openResetLink(const std::string& link, const std::string& newPassword);
  // What the provider page does when the player submits an e-mail: the redirect address
  // with "code" and "state", or an empty string for an unknown provider.
  std::string authorizeSocial(const std::string& provider, const std::string& email, const std::string& redirectUri,
                              const std::string& state);

 protected:
  // Whether requests get through; when not, each fails with a network error. Always true here:
  // the single process has no line to lose (a test backend cuts it to exercise the callers).
  virtual bool reachable() const { return true; }
  // The stored record of an account, created empty when absent; no key table check.
  nlohmann::json& storedRecord(const std::string& accountId);

 private:
  friend class EmbeddedCloud;
  friend class EmbeddedWebShopLogin;
  struct User {
    std::string id, email, password, displayName, provider;
  };
  struct ShopUser {
    std::string username, email, password;
    bool confirmed = false;
  };
  struct Identity {
    std::string username, email, provider;
  };
  std::optional<platform::CloudError> checkProof(const std::string& email, const std::string& provider,
                                                 const std::string& proof) const;
  // An e-mail account proven by its web shop token takes that web shop account's password after a reset.
  bool adoptWebShopPassword(User& user, const std::string& proof, const std::string& password);
  std::string next(const char* prefix) { return prefix + std::to_string(++counter_); }

  ProfileLimits limits_;
  std::uint64_t counter_ = 0;
  std::map<std::string, User> users_;                // by e-mail (lower case)
  std::map<std::string, std::string> sessions_;      // access token -> user e-mail
  std::map<std::string, nlohmann::json> records_;    // account id -> object
  std::map<std::string, ShopUser> shopUsers_;        // by user name
  std::map<std::string, Identity> shopTokens_;       // token -> identity
  std::map<std::string, std::string> confirmLinks_;  // link -> user name
  std::map<std::string, std::string> resetLinks_;    // link -> user name
  std::map<std::string, Identity> codes_;            // code -> identity
  std::vector<Mail> outbox_;
};

// One client's session on the embedded cloud: cloud authentication and profile database.
class EmbeddedCloud final : public platform::CloudAuth, public platform::CloudDatabase {
 public:
  explicit EmbeddedCloud(EmbeddedCloudBackend& backend) : backend_(backend) {}

  void signIn(const std::string& email, const std::string& password, const std::string& webShopToken,
              platform::CloudCallback<platform::CloudUser> done) override;
  void createUser(const std::string& email, const std::string& password, const std::string& webShopToken,
                  platform::CloudCallback<platform::CloudUser> done) override;
  void updateDisplayName(const std::string& name, platform::CloudCallback<platform::CloudUser> done) override;
  void signOut(platform::CloudCallback<platform::CloudNothing> done) override;
  std::optional<platform::CloudUser> currentUser() const override;

  void readRecord(const std::string& accountId, platform::CloudCallback<std::optional<nlohmann::json>> done) override;
  void writeKey(const std::string& accountId, const std::string& key, const nlohmann::json& value,
                platform::CloudCallback<platform::CloudNothing> done) override;
  void writeKeys(const std::string& accountId, const nlohmann::json& values, const nlohmann::json& expected,
                 const std::string& reason, platform::CloudCallback<platform::CloudNothing> done) override;

  std::size_t poll() override;
  std::size_t pending() const { return queue_.size(); }

 private:
  std::optional<platform::CloudError> owner(const std::string& accountId) const;
  EmbeddedCloudBackend& backend_;
  std::string token_;
  std::deque<std::function<void()>> queue_;
};

class EmbeddedWebShopLogin final : public platform::WebShopLogin {
 public:
  explicit EmbeddedWebShopLogin(EmbeddedCloudBackend& backend) : backend_(backend) {}

  void signIn(const std::string& login, const std::string& password, bool rememberMe,
              platform::CloudCallback<platform::WebShopToken> done) override;
  void registerUser(const std::string& username, const std::string& password, const std::string& email,
                    platform::CloudCallback<platform::CloudNothing> done) override;
  void resetPassword(const std::string& username, platform::CloudCallback<platform::CloudNothing> done) override;
  std::string socialSignInUrl(const std::string& provider, const std::string& redirectUri,
                              const std::string& state) const override;
  void exchangeCode(const std::string& code, const std::string& redirectUri,
                    platform::CloudCallback<platform::WebShopToken> done) override;
  void userInfo(const std::string& accessToken, platform::CloudCallback<platform::WebShopUserInfo> done) override;
  std::size_t poll() override;

 private:
  EmbeddedCloudBackend& backend_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace kop::account
