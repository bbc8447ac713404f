#pragma once
// The platform's secure storage for the one saved credential of a client (the password of an e-mail
// account, so the next start can sign in by itself). It never goes into the preferences or the logs.
// Implementations: account/credential_store.h (the desktop keyring through libsecret when a Secret
// Service answers, else a file only the user can read) and MemoryCredentialStore below (tests).
#include <optional>
#include <string>

namespace kop::platform {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // False when the secret could not be stored; the reason goes to the log, never the secret.
  virtual bool save(const std::string& secret) = 0;
  virtual std::optional<std::string> load() const = 0;
  virtual bool erase() = 0;
  // "keyring", "file" or "memory": where the secret lives, for logs and snapshots.
  virtual std::string kind() const = 0;
};

class MemoryCredentialStore final : public CredentialStore {
 public:
  bool save(const std::string& secret) override {
    secret_ = secret;
    return true;
  }
  std::optional<std::string> load() const override { return secret_; }
  bool erase() override {
    secret_.reset();
    return true;
  }
  std::string kind() const override { return "memory"; }

 private:
  std::optional<std::string> secret_;
};

}  // namespace kop::platform
