#pragma once
// Account services for tests: a session on a test cloud backend and the secret kept in memory.
#include <memory>

#include "account/account_services.h"
#include "account/credential_store.h"
#include "support/fake_cloud_backend.h"

namespace kop::test {

inline std::unique_ptr<account::AccountServices> makeFakeAccountServices(account::EmbeddedCloudBackend& backend,
                                                                         account::AccountSettings settings = {}) {
  return account::makeEmbeddedAccountServices(backend, account::makeRunCredentialStore(), std::move(settings));
}

}  // namespace kop::test
