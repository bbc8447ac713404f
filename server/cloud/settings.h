#pragma once
// Deployment settings of the cloud service. They come from a JSON file and from the
// environment (core/env_names.h: e.g. KOPRATU_ACCESS_TOKEN_SECONDS, or the older
// KOPRATU_ACCESSTOKENSECONDS), never from source.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "account/cloud/profile_schema.h"

namespace kop::cloud {

// How hard password hashes are to compute. "interactive" is the production choice;
// "minimum" exists so test suites do not spend seconds on every account.
enum class PasswordHashStrength { Interactive, Moderate, Minimum };

struct CloudSettings {
  std::string cloudHost = "127.0.0.1";
  int cloudPort = 7380;
  // Address the mails and the social sign-in pages point at; empty: http://<host>:<port>.
  std::string publicBaseUrl;

  std::int64_t accessTokenSeconds = 900;
  std::int64_t refreshTokenSeconds = 30LL * 24 * 3600;
  std::int64_t webShopTokenSeconds = 3600;
  std::int64_t webShopRememberMeSeconds = 30LL * 24 * 3600;
  std::int64_t socialCodeSeconds = 120;
  std::int64_t mailLinkSeconds = 24 * 3600;

  PasswordHashStrength passwordHashStrength = PasswordHashStrength::Interactive;
  // Hashes that run at once (each takes tens of MiB); a request waits this long for one, then gets 503.
  int passwordHashSlots = 4;
  std::int64_t passwordHashWaitMillis = 2000;
  std::size_t minPasswordLength = 6;

  // Failed sign-ins: after the free attempts every further failure doubles the wait.
  int throttleFreeAttempts = 3;             // per account
  int throttleFreeAttemptsPerAddress = 20;  // per client address
  int throttleFreeSignUpsPerAddress = 20;   // new accounts per client address
  std::int64_t throttleBaseSeconds = 1;
  std::int64_t throttleMaxSeconds = 900;
  std::int64_t throttleWindowSeconds = 900;  // a quiet key is forgotten after this

  account::ProfileLimits profileLimits;
  std::size_t maxBodyBytes = 64 * 1024;

  // Redirect targets of the social sign-in beside loopback addresses, compared exactly.
  std::vector<std::string> allowedRedirectUris;
  // Bearer token of the operator endpoints (mail outbox); empty disables them.
  std::string operatorToken;
  // The game's catalog files (police_characters.json, ...): the codes a profile may own. Empty: the
  // content folder the build was made with.
  std::string catalogDir;
  // Key of the form tokens of the web pages. Empty: a random key made at start, so pages opened before a
  // restart must be reloaded. Several servers behind one address need the same key.
  std::string formSecret;
  std::int64_t formTokenSeconds = 2 * 3600;
  int httpThreads = 128;  // run the routes; a slow client holds none of them
  // A client reading or sending slowly holds a connection, so connections are capped; the excess gets 503.
  int httpMaxConnections = 2048;
  int httpMaxConnectionsPerAddress = 64;
  std::int64_t httpHeaderSeconds = 10;  // to send a request's headers (an idle keep-alive wait included)
  std::int64_t httpBodySeconds = 10;    // to send its body; also to take the answer

  // The store sandbox: product ids are "<storePackageName>.<purchaseID in lower case>" of the goldbar packs
  // in storeProductsFile (a currency-pack catalog); an empty path sells nothing.
  std::string storePackageName = "com.kopratu.game";
  std::string storeCurrency = "USD";
  std::string storeProductsFile;
  // The web shop's virtual currency: the project id its calls name, and the catalog file (items with virtual
  // prices) the operator edits; an empty path sells nothing.
  std::string webShopProjectId = "kopratu";
  std::string webShopCatalogFile;
  // Where the profile records live: empty = SQLite files under the data folder; "postgresql://user@host/db"
  // = that PostgreSQL database, shared by every process given it (its password in PGPASSWORD or ~/.pgpass).
  std::string cloudDb;
  int cloudDbConnections = 16;  // pooled PostgreSQL connections per process
};

// Reads the settings: defaults, then the file (if the path is not empty), then the
// environment. Throws std::runtime_error naming the bad setting.
CloudSettings loadCloudSettings(const std::filesystem::path& file, const std::map<std::string, std::string>& env);

// The process environment as a map, for loadCloudSettings.
std::map<std::string, std::string> processEnvironment();

}  // namespace kop::cloud
