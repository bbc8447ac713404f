#pragma once
// Where the web shop's login keeps its rows: accounts, mail links, social codes, token digests and the
// outbox. WebShopService holds the rules; a store keeps what it is given. Every method is thread-safe and
// throws std::runtime_error when the database cannot be read or written. User names compare without case.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kop::cloud {

class ThrottleBook;

// Who a web shop access token belongs to. `provider` is empty for user-name accounts.
struct WebShopIdentity {
  std::string username;
  std::string email;
  std::string provider;
};

struct MailMessage {
  std::int64_t id = 0;
  std::string recipient;
  std::string subject;
  std::string body;
  std::string link;
  std::int64_t createdAt = 0;
};

struct WebShopAccount {
  std::string username;
  std::string email;
  std::string passwordHash;
  bool confirmed = false;
};

struct WebShopCode {
  std::string provider;
  std::string email;
  std::string redirectUri;
  std::int64_t expiresAt = 0;
};

struct WebShopLink {
  std::string username;
  std::int64_t expiresAt = 0;
};

class WebShopStore {
 public:
  virtual ~WebShopStore() = default;
  // An account with this user name or this e-mail address (the first found).
  virtual std::optional<WebShopAccount> accountByNameOrEmail(const std::string& username, const std::string& email) = 0;
  virtual std::optional<WebShopAccount> accountByName(const std::string& username) = 0;
  virtual std::optional<WebShopAccount> accountByEmail(const std::string& email) = 0;
  // false when the name or the address is taken (also by another process a moment before).
  virtual bool addAccount(const WebShopAccount& account, std::int64_t createdAt) = 0;
  virtual void confirm(const std::string& username) = 0;
  // Sets the password and ends the sessions the account opened with the old one.
  virtual void setPassword(const std::string& username, const std::string& hash) = 0;

  virtual void addLink(const std::string& digest, const std::string& kind, const WebShopLink& link) = 0;
  // The link of this digest and kind; with `consume` it is removed in the same step (used once).
  virtual std::optional<WebShopLink> link(const std::string& digest, const std::string& kind, bool consume) = 0;
  virtual void addCode(const std::string& digest, const WebShopCode& code) = 0;
  // Removes the code and returns it: of two exchanges of one code, exactly one gets it.
  virtual std::optional<WebShopCode> takeCode(const std::string& digest) = 0;
  // Stores a token digest and drops tokens expired by `now`.
  virtual void addToken(const std::string& digest, const WebShopIdentity& who, std::int64_t expiresAt,
                        std::int64_t now) = 0;
  // The token's owner and its expiry.
  virtual std::optional<std::pair<WebShopIdentity, std::int64_t>> token(const std::string& digest) = 0;

  virtual void addMail(const MailMessage& mail) = 0;
  virtual std::vector<MailMessage> latestMails(std::size_t limit) = 0;
  // Where the sign-in and sign-up back-off counts: null keeps them in this process.
  virtual std::shared_ptr<ThrottleBook> throttleBook() { return nullptr; }
};

}  // namespace kop::cloud
