#pragma once
// A credential store that keeps the secret in memory for the life of the object.
#include <optional>
#include <string>

#include "platform/credentials.h"

namespace kop::test {

class MemoryCredentialStore final : public platform::CredentialStore {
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

}  // namespace kop::test
