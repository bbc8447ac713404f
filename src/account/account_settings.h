#pragma once
// The deployment settings the account code reads. They come from the client's settings file
// (content/settings/client.json, or the file named by KOPRATU_SETTINGS) and the environment, never from the
// source: "privilegedAccounts" is a list of the file; the others are entries of its "values" object, each
// overridden by the environment variable KOPRATU_<NAME IN UPPER CASE> (KOPRATU_SOCIALACCOUNTPASSWORD, ...).
#include <string>
#include <vector>

#include "client/deployment_settings.h"

namespace kop::account {

inline constexpr const char* kDefaultCloudUrl = "http://127.0.0.1:7380";

struct AccountSettings {
  std::string cloudUrl = kDefaultCloudUrl;      // "cloudUrl" / KOPRATU_CLOUD_URL / --cloud
  std::vector<std::string> privilegedAccounts;  // e-mails with the privileged flag
  std::string reservedDisplayName;              // upper-case name only one account may take
  std::string reservedNameAccount;              // the e-mail of that account
  std::string socialAccountPassword;            // cloud password of every social account (a secret)
  std::string credentialStore = "auto";         // "auto", "keyring" or "file"
  std::string headlessSocialEmail;              // e-mail a headless client gives the provider page

  bool isPrivileged(const std::string& email) const;
};

AccountSettings accountSettingsFrom(const client::DeploymentSettings& settings,
                                    const client::DeploymentSettings::EnvLookup& env);

}  // namespace kop::account
