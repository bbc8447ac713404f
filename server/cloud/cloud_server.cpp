/*
 * Assembles the whole cloud service in start() and takes it apart in stop(). start() binds the
 * port, opens either SQLite files or one shared PostgreSQL pool, builds the services on top of
 * those stores and registers their routes, and only then begins to serve. Services and route
 * handlers refer to objects owned by Impl, so the order in which these are made and freed matters.
 * The presence of m.http marks the server as running.
 */
#include "cloud_server.h"

#include <chrono>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "auth_service.h"
#include "browser_forms.h"
#include "form_guard.h"
#include "http_json.h"
#include "http_server.h"
#include "postgres_auth_store.h"
#include "postgres_claims_store.h"
#include "postgres_db.h"
#include "postgres_ledger_store.h"
#include "postgres_profile_store.h"
#include "postgres_receipts_store.h"
#include "postgres_webshop_store.h"
#include "receipts_routes.h"
#include "receipts_store.h"
#include "ledger_sqlite_store.h"
#include "profile_rules.h"
#include "routes.h"
#include "secrets.h"
#include "sqlite_auth_store.h"
#include "sqlite_claims_store.h"
#include "sqlite_profile_store.h"
#include "sqlite_webshop_store.h"
#include "store/receipt_signer.h"
#include "store/store_catalog.h"
#include "timed_profile_store.h"
#include "webshop_service.h"
#include "webshop_wallet.h"

namespace kop::cloud {

// Declaration order matters when start() throws: http is still null, so stop() returns early and
// the members are destroyed from the bottom up. The clock and the database pool must therefore
// stay above the stores and services that use them.
struct CloudServer::Impl {
  CloudServerConfig config;
  std::shared_ptr<const Clock> clock;
  std::unique_ptr<PostgresPool> database;  // only with a postgresql:// cloudDb
  std::unique_ptr<ProfileStore> profiles;
  // Held by value and left alone by stop(), so storeWriteLatency() can return it before start()
  // and after stop().
  StoreLatency writeLatency;
  std::unique_ptr<ClaimsStore> claims;
  std::unique_ptr<LedgerStore> ledger;
  std::unique_ptr<ProfileRules> rules;
  std::unique_ptr<PasswordHasher> hasher;
  std::unique_ptr<WebShopService> shop;
  std::unique_ptr<WebShopWallet> wallet;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<FormGuard> formGuard;
  std::unique_ptr<BrowserForms> forms;
  std::unique_ptr<store::StoreCatalog> storeCatalog;
  std::unique_ptr<store::ReceiptSigner> receiptSigner;
  std::unique_ptr<ReceiptsStore> receipts;
  std::unique_ptr<StoreParts> store;
  std::unique_ptr<HttpServer> http;
  // 0 until start() has bound a port; stop() leaves the last value in place.
  int port = 0;
};

CloudServer::CloudServer(CloudServerConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->config = std::move(config);
  impl_->clock = impl_->config.clock ? impl_->config.clock : std::make_shared<SystemClock>();
}

CloudServer::~CloudServer() { stop(); }

// The server is built in a local `http` and moved into m.http at the very end, so an exception on
// the way leaves the object counted as not started.
void CloudServer::start() {
  auto& m = *impl_;
  // Only a running server is refused. stop() clears m.http, so a later start() gets past this
  // check.
  if (m.http) throw std::runtime_error("cloud server already started");
  initSecrets();
  const auto& settings = m.config.settings;
  // Needed with PostgreSQL too, because the store's signing key lives in this directory whichever
  // database is used. A directory that already exists is no error.
  std::filesystem::create_directories(m.config.dataDir);

  HttpLimits limits;
  limits.workers = settings.httpThreads;
  limits.maxConnections = settings.httpMaxConnections;
  limits.maxConnectionsPerAddress = settings.httpMaxConnectionsPerAddress;
  limits.headerTime = std::chrono::seconds(settings.httpHeaderSeconds);
  limits.bodyTime = std::chrono::seconds(settings.httpBodySeconds);
  // The body limit serves for writing as well, so raising httpBodySeconds lengthens both.
  limits.writeTime = std::chrono::seconds(settings.httpBodySeconds);
  limits.maxBodyBytes = settings.maxBodyBytes;
  // Failures the server answers itself (unknown path, oversized body, a full house) get the JSON shape.
  auto http = std::make_unique<HttpServer>(limits, [](int status, HttpResponse& res) {
    switch (status) {
      case 413:
        return sendError(res, failure(413, "too_large", "The request body is larger than this service accepts."));
      case 404:
        return sendError(res, failure(404, "not_found", "There is nothing at this address."));
      case 500:
        return sendError(res, failure(500, "server_error", "The service failed to handle the request."));
      // Other statuses keep their number but share one code: 408 would go out as status 408 with
      // "bad_request".
      default:
        return sendError(res, failure(status, "bad_request", "The request was refused."));
    }
  });

  // Binding comes before the services because port 0 gets its real number only here, and baseUrl()
  // below puts m.port into the address they are given.
  http->listen(m.config.host, m.config.port);
  m.port = http->port();

  // A configured public address wins over the bound one. Trailing slashes are dropped, so a value
  // ending in "//" loses both.
  std::string base = settings.publicBaseUrl.empty() ? baseUrl() : settings.publicBaseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // This choice decides every later one: m.database stays null with SQLite, and the branches below
  // test it to pick the matching store.
  if (settings.cloudDb.empty()) {
    m.profiles = std::make_unique<SqliteProfileStore>(m.config.dataDir / "profiles.db");
  } else {
    // A mistyped address stops the start instead of quietly falling back to local SQLite files.
    if (!isPostgresUrl(settings.cloudDb)) throw std::runtime_error("cloudDb must be a postgresql:// address");
    m.database = std::make_unique<PostgresPool>(settings.cloudDb, settings.cloudDbConnections);
    // The schema files are applied before the first PostgreSQL store is constructed.
    int ran = m.database->migrate();
    spdlog::info("cloud server: accounts, profiles, ledger, receipts and claims on {} ({} schema files applied)",
                 m.database->redactedUrl(), ran);
    m.profiles = std::make_unique<PostgresProfileStore>(*m.database);
  }
  // Wraps whichever store was chosen above and takes ownership of it. This must happen before
  // addProfileRoutes() receives *m.profiles, or the routes would bypass the timing.
  m.profiles = std::make_unique<TimedProfileStore>(std::move(m.profiles), m.writeLatency);
  // One set of hashing slots for both services, so together they stay within its memory.
  m.hasher = std::make_unique<PasswordHasher>(settings.passwordHashSlots,
                                              std::chrono::milliseconds(settings.passwordHashWaitMillis),
                                              settings.passwordHashStrength);
  std::unique_ptr<WebShopStore> shopRows;
  if (m.database) {
    shopRows = std::make_unique<PostgresWebShopStore>(*m.database);
  } else {
    shopRows = std::make_unique<SqliteWebShopStore>(m.config.dataDir / "webshop.db");
  }
  m.shop = std::make_unique<WebShopService>(std::move(shopRows), settings, *m.clock, base, *m.hasher);
  // The callbacks below copy this bare pointer into AuthService, so the shop must outlive m.auth;
  // stop() frees them in that order.
  WebShopService* shop = m.shop.get();
  // Both services live in this process, so the social proof is checked by a direct call.
  std::unique_ptr<AuthStore> accounts;
  if (m.database) {
    accounts = std::make_unique<PostgresAuthStore>(*m.database);
  } else {
    accounts = std::make_unique<SqliteAuthStore>(m.config.dataDir / "auth.db");
  }
  m.auth = std::make_unique<AuthService>(
      std::move(accounts), settings, *m.clock, *m.hasher,
      [shop](const std::string& token) -> std::optional<WebShopIdentity> {
        // Any error becomes nullopt, so AuthService learns that the token failed but not why.
        auto who = shop->userInfo(token);
        if (!who.ok()) return std::nullopt;
        return who.value();
      },
      [shop](const WebShopIdentity& who, const std::string& password) {
        return shop->passwordMatches(who.username, password);
      });

  addAuthRoutes(*http, *m.auth);
  if (m.database) {
    m.claims = std::make_unique<PostgresClaimsStore>(*m.database);
    m.ledger = std::make_unique<PostgresLedgerStore>(*m.database);
  } else {
    m.claims = std::make_unique<SqliteClaimsStore>(m.config.dataDir / "claims.db");
    m.ledger = std::make_unique<SqliteLedgerStore>(m.config.dataDir / "ledger.db");
  }
  // The handlers capture both objects by reference, so these must exist now and stay alive until
  // the server has stopped.
  addClaimRoutes(*http, *m.auth, *m.claims);
  // A configured catalogDir is used as it stands; "catalogs" is appended only to the default
  // content directory.
  m.rules = std::make_unique<ProfileRules>(ProfileRules::fromCatalogs(
      settings.catalogDir.empty() ? std::filesystem::path(KOP_DEFAULT_CONTENT_DIR) / "catalogs"
                                  : std::filesystem::path(settings.catalogDir)));
  addProfileRoutes(*http, *m.auth, *m.profiles, settings, *m.rules, *m.ledger, *m.clock);
  addWebShopRoutes(*http, *m.shop, settings);
  // With SQLite the wallet opens the same webshop.db as the login store above, so two store
  // objects work on one file.
  std::unique_ptr<WalletStore> walletRows;
  if (m.database)
    walletRows = std::make_unique<PostgresWalletStore>(*m.database);
  else
    walletRows = std::make_unique<SqliteWalletStore>(m.config.dataDir / "webshop.db");
  m.wallet = std::make_unique<WebShopWallet>(std::move(walletRows), settings.webShopCatalogFile, *m.clock);
  addWebShopWalletRoutes(*http, *m.shop, *m.wallet, settings);
  std::string formSecret = settings.formSecret;
  // FormGuard asserts that its secret is not empty. The random one is not written back to the
  // settings, so each start draws another and tokens from an earlier run are answered as Forged.
  if (formSecret.empty()) {
    formSecret = randomToken();
    spdlog::info("cloud server: formSecret is not set; web forms opened before a restart will need a reload");
  }
  m.formGuard = std::make_unique<FormGuard>(std::move(formSecret), *m.clock, settings.formTokenSeconds);
  m.forms = std::make_unique<BrowserForms>(*m.formGuard, base.rfind("https://", 0) == 0);
  addWebShopPageRoutes(*http, *m.shop, settings, *m.forms);
  // Uses m.auth, m.profiles, m.ledger and m.database, so it has to follow their setup.
  startStore(*http);
  if (m.config.extraRoutes) m.config.extraRoutes(*http);

  // Serving begins once the routes are all registered, so no request meets a half-built service.
  http->start();
  m.http = std::move(http);
  spdlog::info("cloud server listening on {}:{}", m.config.host, m.port);
}

// Frees users before what they use: forms before formGuard, auth before shop, and the stores
// before the database pool. The hasher goes last because auth and shop were both given it.
void CloudServer::stop() {
  auto& m = *impl_;
  if (!m.http) return;
  // This has to finish before the resets below, since requests in flight still reach the services
  // by reference.
  m.http->stop();
  m.http.reset();
  m.forms.reset();
  m.store.reset();
  m.receipts.reset();
  m.receiptSigner.reset();
  m.storeCatalog.reset();
  m.formGuard.reset();
  m.auth.reset();
  m.wallet.reset();
  m.shop.reset();
  m.profiles.reset();
  m.claims.reset();
  m.ledger.reset();
  m.database.reset();
  m.hasher.reset();
}

void CloudServer::startStore(HttpServer& http) {
  auto& m = *impl_;
  const auto& settings = m.config.settings;
  m.storeCatalog = std::make_unique<store::StoreCatalog>();
  if (!settings.storeProductsFile.empty()) {
    std::string problem;
    *m.storeCatalog = store::StoreCatalog::fromFile(settings.storeProductsFile, settings.storePackageName,
                                                    settings.storeCurrency, &problem);
    // A problem with the products file is only a warning; the start goes on with whatever catalog
    // fromFile() returned.
    if (!problem.empty()) spdlog::warn("store sandbox: {}", problem);
  }
  spdlog::info("store sandbox sells {} product(s)", m.storeCatalog->products().size());
  m.receiptSigner = std::make_unique<store::ReceiptSigner>(m.config.dataDir / "store-signing.key");
  if (m.database) {
    m.receipts = std::make_unique<PostgresReceiptsStore>(*m.database);
  } else {
    m.receipts = std::make_unique<SqliteReceiptsStore>(m.config.dataDir / "receipts.db");
  }
  // A count above zero is reported for the operator; nothing is settled here.
  if (auto pending = m.receipts->pendingCount())
    spdlog::warn("receipts: {} receipt(s) were claimed but their credit was not confirmed; check used_receipts",
                 pending);
  m.store =
      std::make_unique<StoreParts>(StoreParts{*m.storeCatalog, *m.receiptSigner, *m.receipts, *m.clock, m.ledger.get()});
  addStoreSandboxRoutes(http, *m.store);
  addReceiptRoutes(http, *m.auth, *m.profiles, *m.store);
}

int CloudServer::port() const { return impl_->port; }

// False before start() and after stop(), when there is no profile store. A store failure is turned
// into false rather than passed on, so a readiness probe can call this during an outage.
bool CloudServer::databaseReachable() {
  if (!impl_->profiles) return false;
  try {
    impl_->profiles->readRecord("");  // no account has this id: a round trip, nothing read
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

const StoreLatency& CloudServer::storeWriteLatency() const { return impl_->writeLatency; }

std::string CloudServer::baseUrl() const {
  const auto& host = impl_->config.host;
  const bool anyHost = host == "0.0.0.0" || host.empty();
  return "http://" + (anyHost ? std::string("127.0.0.1") : host) + ":" + std::to_string(impl_->port);
}

}  // namespace kop::cloud
