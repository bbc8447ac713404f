/*
 * Mirrors the web shop's virtual currency balance into the profile and buys one configured item
 * with it. A purchase is a chain of three store calls, each started in the answer to the one
 * before: find the SKU in the catalog, place the order, ask for its status. A paid status leads to
 * onPaid(), which gives the item through the login manager. The item's settings are read from
 * members as the answers arrive, so SetItem has to run first and its values must stay put until
 * the chain ends. lastStatus_ records how far it came.
 */
#include "economy/money/web_shop_manager.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "economy/money/money_access.h"
#include "economy/money/money_operations.h"
#include "economy/money/money_services.h"
#include "economy/purchases/webshop_purchase.h"
#include "economy/shop/shop.h"
#include "engine/world.h"
#include "platform/webshop.h"

namespace kop::money {
namespace {
// Entries asked for in the catalog call. That call starts at offset 0 and is made once per
// purchase, so the SKU must be among the first 50 items listed.
constexpr std::size_t kCatalogPage = 50;
}  // namespace

WebShopManager::WebShopManager(client::ClientContext& ctx) : ctx_(ctx) {
  projectId = ctx.settings().value("webShopProjectId");
  if (projectId.empty()) projectId = "kopratu";
}

// The store callbacks hold weak pointers to alive_. It has no other owner, so they expire with
// this object and a late answer returns before touching a member.
WebShopManager::~WebShopManager() {
  *alive_ = false;
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void WebShopManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "WebShopManager");
  // An instance that could not register removes itself and adds no operations. Nothing may use the
  // component after this call, hence the immediate return.
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  auto& ops = world().ops();
  const auto h = handle();
  ops.addSimple(
      ops::kWebShopManagerGetLatestGoldbar, [this] { GetLatestGoldbar(); }, h);
  ops.addTyped<std::string>(
      ops::kWebShopManagerDeductVirtualCurrency, [this](std::string category) { DeductVirtualCurrency(category); }, h);
  // Sets the SKU to pay for together with what it grants, so the two cannot be changed separately
  // through this operation.
  ops.addTyped<std::string, std::string, int>(
      ops::kWebShopManagerSetItem,
      [this](std::string sku, std::string code, int amount) {
        webShopSku = std::move(sku);
        itemCode = std::move(code);
        itemAmount = amount;
      },
      h);
}

platform::WebShopStore* WebShopManager::store() { return &moneyServices(ctx_).webShop(); }

std::string WebShopManager::accessToken() {
  if (token_.empty()) token_ = profile(ctx_).webShopToken;
  return token_;
}

void WebShopManager::GetLatestGoldbar() {
  const auto token = accessToken();
  if (token.empty()) return;
  std::weak_ptr<bool> alive = alive_;
  store()->virtualCurrencyBalances(
      projectId, token, [this, alive](const platform::CloudResult<std::vector<platform::WebShopBalance>>& r) {
        if (alive.expired()) return;
        if (!r.ok()) return failed(r.error().message);
        ++balanceReads_;
        lastStatus_ = "balance";
        // Each entry in turn would set the balance, so the last one is what stays; it is written once, as
        // several writes of one key on their way at once could land in any order.
        const auto amount = economy::goldbarFromBalances(r.value());
        // Without an amount the stored balances stay as they were, although the read has been
        // counted.
        if (!amount) return;
        latestGoldbarCurrency = *amount;
        // The profile is updated even without a login manager; with one, the new amount is passed
        // on before the display is refreshed so that the display can show it.
        profile(ctx_).diamond = *amount;
        if (auto* l = login(ctx_)) {
          l->WebShopAdjustDiamond(*amount);
          l->UpdateDisplayCurrency();
        }
      });
}

void WebShopManager::DeductVirtualCurrency(const std::string& category) {
  // Set before the token check, so the category changes even when no purchase starts. onPaid()
  // reads it again at the end of the chain.
  itemCategory = category;
  const auto token = accessToken();
  if (token.empty()) return;
  std::weak_ptr<bool> alive = alive_;
  lastStatus_ = "buying";
  store()->catalog(projectId, token, kCatalogPage, 0, true,
                   [this, alive, token](const platform::CloudResult<std::vector<platform::WebShopItem>>& r) {
                     if (alive.expired()) return;
                     if (!r.ok()) return failed(r.error().message);
                     bool listed = false;
                     for (const auto& item : r.value()) {
                       // An item with the right SKU but no virtual price is passed over like a
                       // foreign one, so it ends as "notInCatalog" unless another entry matches.
                       if (item.sku != webShopSku || item.virtualPrices.empty()) continue;
                       listed = true;
                       const auto* price = economy::defaultVirtualPrice(item);
                       if (!price) {
                         // The shop lists a price but none as the default: nothing tells which one to pay.
                         ctx_.log().warn("web shop item {} has no default virtual price; not bought", item.sku);
                         lastStatus_ = "noDefaultPrice";
                         continue;
                       }
                       std::weak_ptr<bool> alive2 = alive_;
                       // The order names both the item and the price entry, since one item may
                       // list prices in several currencies.
                       store()->buyForVirtualCurrency(
                           projectId, token, item.sku, price->sku,
                           [this, alive2, token](const platform::CloudResult<std::int64_t>& order) {
                             if (alive2.expired()) return;
                             if (!order.ok()) return failed(order.error().message);
                             // Kept before the status is asked for, so describe() can show the
                             // order number even if the status call fails.
                             lastOrderId_ = order.value();
                             std::weak_ptr<bool> alive3 = alive_;
                             store()->orderStatus(projectId, token, order.value(),
                                                  [this, alive3](const platform::CloudResult<std::string>& status) {
                                                    if (alive3.expired()) return;
                                                    if (!status.ok()) return failed(status.error().message);
                                                    lastStatus_ = status.value();
                                                    // Placing the order is not enough to grant anything:
                                                    // webShopOrderPaid() must accept the status. Any
                                                    // other status just stays in lastStatus_.
                                                    if (economy::webShopOrderPaid(status.value())) onPaid();
                                                  });
                           });
                     }
                     if (!listed) lastStatus_ = "notInCatalog";
                   });
}

void WebShopManager::onPaid() {
  ctx_.log().info("Purchase successful");
  lastStatus_ = "granted";
  auto grant = economy::webShopGrant(itemCategory, itemCode, itemAmount);
  auto* l = login(ctx_);
  // The grant is empty when category, code and amount do not add up to something that can be
  // given.
  if (!grant || !l) return;
  showReceived(ctx_, {*grant});
  auto* shop = ctx_.controllers().get<economy::Shop>();
  // Kesh is added to the balance and has no item code to record, so it takes its own path and ends
  // here. Both paths write first and reload afterwards, so the reload picks up the change.
  if (grant->what == economy::Grant::What::Kesh) {
    l->AdjustCoin(grant->amount);
    l->RefreshData();
    if (shop) shop->ChangeSubTab(1);
    return;
  }
  grantItem(*l, grant->kind, grant->code);
  l->RefreshData();
  // Passing the shop's own categoryIndex redraws the category the player is looking at instead of
  // switching to another.
  if (shop) shop->RefreshList(shop->categoryIndex);
}

void WebShopManager::failed(const std::string& message) {
  ctx_.log().warn("Authorization failed. Description: {}", message);
  lastStatus_ = "error";
}

void WebShopManager::describe(nlohmann::json& out) const {
  out["latestGoldbarCurrency"] = latestGoldbarCurrency;
  out["itemCategory"] = itemCategory;
  out["itemCode"] = itemCode;
  out["itemAmount"] = itemAmount;
  out["webShopSku"] = webShopSku;
  out["projectId"] = projectId;
  // token_ is filled on first use, so the profile is checked too. Only the presence of a token is
  // reported, not its text.
  out["hasToken"] = !token_.empty() || !profile(ctx_).webShopToken.empty();
  out["lastStatus"] = lastStatus_;
  out["lastOrderId"] = lastOrderId_;
  out["balanceReads"] = balanceReads_;
}

}  // namespace kop::money
