#pragma once
// The embedded cloud with what only tests need: a line that can be cut (every request then fails
// with a network error) and records written past the profile key table, as data stored before the
// table's checks existed.
#include <string>

#include "account/cloud/embedded_cloud.h"

namespace kop::test {

class FakeCloudBackend final : public account::EmbeddedCloudBackend {
 public:
  using EmbeddedCloudBackend::EmbeddedCloudBackend;

  void setOffline(bool offline) { offline_ = offline; }
  bool offline() const { return offline_; }
  void storeUnchecked(const std::string& accountId, const std::string& key, const nlohmann::json& value) {
    storedRecord(accountId)[key] = value;
  }

 protected:
  bool reachable() const override { return !offline_; }

 private:
  bool offline_ = false;
};

}  // namespace kop::test
