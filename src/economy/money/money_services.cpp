/*
 * Builds one HTTP client and, on top of it, the stores and the two feeds, then keeps what they
 * deliver for the controllers to read. Construction happens in awake, and update polls the client
 * and the web shop every time it runs. The two purchase objects are made on demand instead,
 * because they need the receipt verifier of the current cloud session. The feed results replace
 * the stored lists only when usable, so readers keep the last good data.
 */
#include "economy/money/money_services.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/account_services.h"
#include "account/cloud/curl_http_client.h"
#include "client/context.h"
#include "economy/purchases/http_webshop_store.h"
#include "engine/world.h"
#include "net/remote_feed.h"

namespace kop::money {
namespace {
// Each store's receipts have a key of their own. A save replaces the whole text under its key, so
// with a shared key one store's save could wipe out the other's waiting receipts.
constexpr const char* kPendingReceiptsKey = "PendingStoreReceipts";
constexpr const char* kPendingPcReceiptsKey = "PendingPcStoreReceipts";

// The lambdas keep a reference to `prefs` and the bare `key` pointer, so the preferences must
// outlive the returned object and the key must be a string that stays in memory, as the two
// constants above do.
economy::PendingReceipts pendingIn(engine::Preferences& prefs, const char* key) {
  return economy::PendingReceipts([&prefs, key] { return prefs.getString(key); },
                                  [&prefs, key](const std::string& text) {
                                    prefs.setString(key, text);
                                    // A paid receipt must reach the disk now, not at the end of the frame.
                                    if (auto st = prefs.save(); !st)
                                      spdlog::warn("pending receipts not saved: {}", st.message);
                                  });
}
constexpr double kFeedTimeoutSeconds = 60;
}  // namespace

MoneyServices::MoneyServices(client::ClientContext& ctx) : ctx_(ctx) {}

// Works even if awake never ran: both flags start false, and `usingPcStore_` turns true only after
// `pcStore_` has been built, so the null pointer is not touched.
MoneyServices::~MoneyServices() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
  if (usingPcStore_) pcStore_->shutdown();
}

// The HTTP client comes first because the stores and feeds are all built on a reference to it. The
// timeouts are set before the two fetches at the end, so the first downloads already run under
// them.
void MoneyServices::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "MoneyServices");
  http_ = std::make_unique<account::CurlHttpClient>(2);
  const auto& cloudUrl = account::accountServices(ctx_).settings.cloudUrl;
  store_ = std::make_unique<economy::SandboxStore>(*http_, cloudUrl);
  webShop_ = std::make_unique<economy::HttpWebShopStore>(*http_, cloudUrl);
  startPcStore();
  const auto& settings = ctx_.settings();
  const auto cache = net::feedCacheDir(ctx_.homeDir());
  codesFeed_ = std::make_unique<net::RemoteFeed>(*http_, cache, "redeem_codes",
                                                 net::feedUrl(settings, "redeemUrl", "redeem_codes.json"));
  offersFeed_ =
      std::make_unique<net::RemoteFeed>(*http_, cache, "bundles", net::feedUrl(settings, "offersUrl", "bundles.json"));
  codesFeed_->setTimeout(kFeedTimeoutSeconds);
  offersFeed_->setTimeout(kFeedTimeoutSeconds);
  fetchRedeemCodes();
  fetchOffers();
}

void MoneyServices::startPcStore() {
  const auto& settings = ctx_.settings();
  // Text that does not begin with a number gives 0, since strtoul reports no error here.
  pcStoreAppId_ = static_cast<std::uint32_t>(std::strtoul(settings.value("pcStoreAppId").c_str(), nullptr, 10));
  const auto& cloudUrl = account::accountServices(ctx_).settings.cloudUrl;
  pcStore_ = std::make_unique<economy::PcSandboxStore>(*http_, cloudUrl, settings.value("pcStore") == "on");
  pcAsStore_ = std::make_unique<economy::PcStoreAsStore>(*pcStore_);
  std::string error;
  usingPcStore_ = pcStore_->start(pcStoreAppId_, error);
  if (!usingPcStore_) {
    ctx_.log().info("PC store not in use: {}", error);
    return;
  }
  // Runs only with the store in use. On a problem `pcPacks_` is left as it was, which is empty at
  // start, so the shop then has a list without packs.
  pcAsStore_->loadProducts([this](const std::string& problem) {
    if (!problem.empty()) return ctx_.log().warn("PC store items: {}", problem);
    std::vector<economy::TreasureDetails> pcPacks;
    for (const auto& item : pcAsStore_->items()) {
      ctx_.log().info("{} [{}]", item.Name, item.price);
      economy::TreasureDetails pack;
      // The product id serves as the pack's name because MoneyPackPurchase passes that name to
      // PcStoreManager::indexOf, which compares product ids. A display name here would match
      // nothing.
      pack.name = item.productId;
      pack.descriptions = item.Description;
      pack.displayImage = "ui/currency_goldbar";
      // The item's Id doubles as its goldbar amount. It is unsigned while the amount is signed, so
      // it is capped first: 3000000000 becomes 2147483647 instead of a negative number.
      pack.amount = static_cast<std::int32_t>(std::min<std::uint32_t>(item.Id, INT32_MAX));
      pack.enableMoney = true;
      pcPacks.push_back(std::move(pack));
    }
    pcPacks_ = economy::CatalogList<economy::TreasureDetails>(std::move(pcPacks));
  });
}

economy::GoldbarPurchase* MoneyServices::pcPurchases() {
  auto* v = verifier();
  if (!v || !usingPcStore_) return nullptr;
  // The purchase object is tied to the verifier it was built with, so a different verifier means a
  // new object. It gets the same preferences key, which is where the waiting receipts are saved.
  if (!pcPurchases_ || pcPurchasesVerifier_ != v) {
    pcPurchases_ = std::make_unique<economy::GoldbarPurchase>(*pcAsStore_, *v,
                                                              pendingIn(ctx_.world().prefs(), kPendingPcReceiptsKey));
    pcPurchasesVerifier_ = v;
  }
  return pcPurchases_.get();
}

void MoneyServices::update() {
  if (http_) http_->poll();
  if (webShop_) webShop_->poll();
}

platform::ReceiptVerifier* MoneyServices::verifier() {
  // The cast gives nullptr both when there is no auth object and when the one in use does not
  // implement receipt checks, so callers test one thing only.
  return dynamic_cast<platform::ReceiptVerifier*>(account::accountServices(ctx_).auth.get());
}

economy::GoldbarPurchase* MoneyServices::purchases() {
  auto* v = verifier();
  if (!v) return nullptr;
  if (!purchases_ || purchasesVerifier_ != v) {
    auto& prefs = ctx_.world().prefs();
    purchases_ = std::make_unique<economy::GoldbarPurchase>(*store_, *v, pendingIn(prefs, kPendingReceiptsKey));
    purchasesVerifier_ = v;
  }
  return purchases_.get();
}

void MoneyServices::loadProducts() {
  store_->loadProducts([this](const std::string& error) {
    // A failed reload also turns the flag back to false, even if an earlier load had succeeded.
    productsLoaded_ = error.empty();
    productsError_ = error;
    if (!error.empty()) ctx_.log().warn("store products: {}", error);
  });
}

// The body is parsed twice. The first lambda only judges it, returning the reason to reject it or
// nullopt to accept; the second parses the accepted body again and stores the codes. An unusable
// result still updates the source name but leaves the earlier codes, and `codesLoaded_` never goes
// back to false.
void MoneyServices::fetchRedeemCodes() {
  codesFeed_->fetch(
      [](const std::string& body) -> std::optional<std::string> {
        auto parsed = economy::parseRedeemFeed(body);
        if (!parsed.error.empty()) return parsed.error;
        return std::nullopt;
      },
      [this](const net::FeedResult& r) {
        codesSource_ = net::feedSourceName(r.source);
        if (!r.usable()) return;
        auto parsed = economy::parseRedeemFeed(r.body);
        for (const auto& why : parsed.skipped) ctx_.log().warn("redeem codes feed: {}; skipped", why);
        codes_ = std::move(parsed.codes);
        codesLoaded_ = true;
      });
}

void MoneyServices::fetchOffers() {
  offersFeed_->fetch(
      [](const std::string& body) -> std::optional<std::string> {
        auto parsed = economy::parseOffersFeed(body);
        if (!parsed.error.empty()) return parsed.error;
        return std::nullopt;
      },
      [this](const net::FeedResult& r) {
        offersSource_ = net::feedSourceName(r.source);
        if (!r.usable()) return;
        auto parsed = economy::parseOffersFeed(r.body);
        // A skipped bundle costs only itself: the reason is logged and the others are still
        // stored.
        for (const auto& why : parsed.skipped) ctx_.log().warn("bundles feed: {}; hidden", why);
        offers_ = std::move(parsed.bundles);
        offersLoaded_ = true;
      });
}

void MoneyServices::describe(nlohmann::json& out) const {
  out["redeemCodes"] = codes_.size();
  out["redeemCodesSource"] = codesSource_;
  out["offers"] = offers_.size();
  out["offersSource"] = offersSource_;
  out["productsLoaded"] = productsLoaded_;
  // Reads the count without creating the purchase object, so it shows 0 until purchases() has been
  // called successfully.
  out["pendingReceipts"] = purchases_ ? purchases_->pendingCount() : 0;
}

// The registration made in awake is what lets the next call find this instance. The object is
// marked to survive scene loads, so references to the services stay good from menu to map.
MoneyServices& moneyServices(client::ClientContext& ctx) {
  if (auto* s = ctx.controllers().get<MoneyServices>()) return *s;
  auto& obj = ctx.world().create("MoneyServices");
  ctx.world().dontDestroyOnLoad(obj);
  return obj.addComponent<MoneyServices>(ctx);
}

}  // namespace kop::money
