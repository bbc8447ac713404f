#pragma once
// The platform's secure storage for the one saved credential of a client (the password of an e-mail
// account, so the next start can sign in by itself). It never goes into the preferences or the logs.
// Implementations: account/credential_store.h (the desktop keyring through libsecret when a Secret
// Service answers, else a file only the user can read).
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
  // "keyring" or "file" (tests: "memory"): where the secret lives, for logs and snapshots.
  virtual std::string kind() const = 0;
};

}  // namespace kop::platform
