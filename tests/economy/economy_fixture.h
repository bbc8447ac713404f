#pragma once
// Signed-in menu clients on the in-memory cloud for the shop, loadout and selection tests: an account is
// seeded with a record, a client signs in to it and loads it.
#include "account/account_fixture.h"
#include "account/cloud/profile_schema.h"

namespace kop::economy::test {

using account::test::AccountHarness;
using account::test::Client;
using nlohmann::json;

constexpr const char* kPassword = "pass-word-1";

class EconomyFixture : public ::testing::Test {
 protected:
  // An account whose record starts with `keys`.
  std::string seed(const std::string& email, const json& keys) {
    account::EmbeddedCloud raw(backend);
    std::string id;
    raw.createUser(email, kPassword, "", [&](const platform::CloudResult<platform::CloudUser>& r) {
      ASSERT_TRUE(r.ok());
      id = r.value().id;
    });
    raw.poll();
    for (const auto& [k, v] : keys.items())
      raw.writeKey(id, k, v, [](const auto& r) { ASSERT_TRUE(r.ok()) << r.error().message; });
    raw.poll();
    return id;
  }
  json record(const std::string& id) const { return backend.record(id).value_or(json::object()); }

  Client& signIn(const std::string& email) {
    auto& c = harness.add("c" + std::to_string(clientsMade_++), harness.fake(backend));
    auto* counting = harness.lastCounting;
    c.login().CloudLogin(email, kPassword, "Email");
    EXPECT_TRUE(harness.until([&] { return !c.data().userID.empty() && counting->reads > 0; }));
    harness.run(1.5);  // the record is in and the loadouts were handed over
    return c;
  }
  void settle() { harness.run(0.5); }

  kop::test::FakeCloudBackend backend;
  AccountHarness harness{"economy"};
  int clientsMade_ = 0;
};

}  // namespace kop::economy::test
