/*
 * Turns the client's deployment settings into the values the account code uses. Single values are
 * looked up in the environment first and then in the settings, while the cloud address and the
 * privileged list are taken from the settings object directly. Empty results leave the defaults of
 * AccountSettings in place where there is one.
 */
#include "account/account_settings.h"

#include "core/env_names.h"

namespace kop::account {

bool AccountSettings::isPrivileged(const std::string& email) const {
  return client::DeploymentSettings::listContains(privilegedAccounts, email);
}

AccountSettings accountSettingsFrom(const client::DeploymentSettings& settings,
                                    const client::DeploymentSettings::EnvLookup& lookup) {
  // An empty lookup stands for the real process environment; passing one lets a caller supply its
  // own variables.
  auto env = lookup ? lookup : client::DeploymentSettings::processEnvironment();
  // The environment wins: with "file" in the settings and "keyring" in the environment,
  // named("credentialStore") gives "keyring".
  auto named = [&](const std::string& name) {
    if (auto v = settingFromEnv(name, env)) return *v;
    return settings.value(name);
  };
  AccountSettings s;
  if (!settings.cloudUrl.empty()) s.cloudUrl = settings.cloudUrl;
  s.privilegedAccounts = settings.privilegedAccounts;
  s.reservedDisplayName = named("reservedDisplayName");
  s.reservedNameAccount = named("reservedNameAccount");
  s.socialAccountPassword = named("socialAccountPassword");
  // An empty value must not replace the default, so "auto" stays when neither source names a
  // store. The other named values have no default and are copied even when empty.
  if (auto store = named("credentialStore"); !store.empty()) s.credentialStore = store;
  s.headlessSocialEmail = named("headlessSocialEmail");
  return s;
}

}  // namespace kop::account
