/*
 * Sells goldbar for real money by passing a product id to the purchase service and reacting to the
 * reports it sends back. New purchases and receipts left over from earlier runs end in the same
 * onReport, which tells the player and reloads the profile after a credit. The goldbar is not
 * added to the cached balance here; the reload brings it in. Reports may come after this component
 * is gone, so each callback checks a weak reference first.
 */
#include "economy/money/iap_manager.h"

#include <cctype>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "client/deployment_settings.h"
#include "economy/money/money_access.h"
#include "economy/money/money_operations.h"
#include "economy/money/money_services.h"
#include "economy/shop/shop.h"
#include "engine/world.h"

namespace kop::money {
namespace {
// These names appear as lastStatus in describe. The switch has no default, so a compiler can warn
// when a status is added without a name.
const char* statusName(economy::PurchaseReport::Status s) {
  using S = economy::PurchaseReport::Status;
  switch (s) {
    case S::Credited:
      return "credited";
    case S::AlreadyCredited:
      return "alreadyCredited";
    case S::Cancelled:
      return "cancelled";
    case S::Failed:
      return "failed";
    case S::Refused:
      return "refused";
    case S::VerifyLater:
      return "verifyLater";
  }
  return "";
}
}  // namespace

IAPManager::IAPManager(client::ClientContext& ctx) : ctx_(ctx) {
  // Prefix of the product ids built by productIdOf, so it has to match the ids set up in the
  // store.
  packageName = ctx.settings().value("packageName");
  if (packageName.empty()) packageName = "com.kopratu.game";
}

// The service callbacks hold only a weak_ptr to alive_. It expires when the member is destroyed
// with this object, and a late report is then dropped instead of reaching a dead this.
IAPManager::~IAPManager() {
  *alive_ = false;
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void IAPManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "IAPManager");
  auto& ops = world().ops();
  const auto h = handle();
  ops.addTyped<std::string>(
      ops::kIAPManagerBuyProduct, [this](std::string id) { BuyProduct(id); }, h);
  ops.addTyped<std::string>(
      ops::kIAPManagerSetStoreOutcome, [this](std::string o) { moneyServices(ctx_).store().setOutcome(o); }, h);
  ops.addSimple(
      ops::kIAPManagerSettlePending, [this] { SettlePending(); }, h);
  moneyServices(ctx_).loadProducts();
  // Receipts left from an earlier run go out once the record has been read: the first read of a new record
  // writes its missing balances as 0, which must not land after the cloud's credit.
  profile(ctx_).onProfileLoaded.add(
      [this] {
        // Further profile loads, such as the reload after a credit, must not send the receipts
        // again. A guest's load leaves the flag unset, so a real account loaded later in the same
        // run still gets its receipts settled.
        if (settledAtStart_ || isGuest(ctx_)) return;
        settledAtStart_ = true;
        SettlePending();
      },
      h);
}

std::string IAPManager::productIdOf(const std::string& purchaseID) const {
  std::string lower = purchaseID;
  // The cast to unsigned char is needed because tolower is undefined for negative char values. A
  // purchaseID of "Gold_100" ends up as "<packageName>.gold_100".
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return packageName + "." + lower;
}

std::string IAPManager::priceText(const std::string& productId) const {
  auto p = moneyServices(ctx_).store().product(productId);
  return p ? p->currencyCode + " " + p->price : std::string();
}

// Guests and profiles without a user id are asked to link an account first, since the purchase is
// made for that id. The outcome arrives later through onReport; a false from buy means another
// purchase is running and is only logged, without a notice.
void IAPManager::BuyProduct(const std::string& productId) {
  if (isGuest(ctx_) || profile(ctx_).userID.empty()) return notice(ctx_, ui::TextKeys::kSHOPPLZLINK);
  auto* purchases = moneyServices(ctx_).purchases();
  if (!purchases) {
    ctx_.log().warn("real-money purchases are not available with this cloud");
    return notice(ctx_, ui::TextKeys::kPURCHASEDFAILED);
  }
  currentItemId = productId;
  std::weak_ptr<bool> alive = alive_;
  if (!purchases->buy(productId, profile(ctx_).userID, [this, alive](const economy::PurchaseReport& r) {
        if (!alive.expired()) onReport(r);
      }))
    ctx_.log().info("a purchase is already under way");
}

// Returns silently where BuyProduct would show a notice, because this also runs at start without
// the player having asked for anything.
void IAPManager::SettlePending() {
  auto* purchases = moneyServices(ctx_).purchases();
  if (!purchases || profile(ctx_).userID.empty()) return;
  std::weak_ptr<bool> alive = alive_;
  purchases->settlePending([this, alive](const economy::PurchaseReport& r) {
    if (!alive.expired()) onReport(r);
  });
}

// Serves fresh purchases and settled receipts alike, so a receipt credited at start also shows the
// received notice. The last values are recorded for every status, failures included.
void IAPManager::onReport(const economy::PurchaseReport& r) {
  using S = economy::PurchaseReport::Status;
  lastStatus_ = statusName(r.status);
  lastProduct_ = r.productId;
  lastGoldbar_ = r.goldbar;
  auto* l = login(ctx_);
  switch (r.status) {
    case S::Credited:
      ctx_.log().info("Successfully purchased {}", r.productId);
      ++credited_;
      showReceived(ctx_, {economy::Grant::goldbar(r.goldbar)});
      invoke("DelayClose", 0.3, [this] {
        // The shop is looked up when the timer fires, not when it is set, as it may have gone in
        // the meantime.
        if (auto* shop = ctx_.controllers().get<economy::Shop>()) shop->DelayClose();
      });
      if (l) l->RefreshData();
      break;
    // The cloud had credited this receipt before, so the balance is reloaded but no received
    // notice is shown and credited_ does not rise.
    case S::AlreadyCredited:
      if (l) l->RefreshData();
      break;
    // The payment went through and only the credit is outstanding, so the player sees a pending
    // notice rather than a failure.
    case S::VerifyLater:
      ctx_.log().warn("{}: paid, the cloud has not credited it yet ({}); it is sent again later", r.productId,
                      r.reason);
      notice(ctx_, ui::TextKeys::kPURCHASEPENDING);
      break;
    // The player gets one common notice for these three; the reason goes only to the log.
    case S::Cancelled:
    case S::Failed:
    case S::Refused:
      ctx_.log().warn("{} failed because {}", r.productId, r.reason);
      notice(ctx_, ui::TextKeys::kPURCHASEDFAILED);
      break;
  }
}

void IAPManager::describe(nlohmann::json& out) const {
  auto& services = moneyServices(ctx_);
  out["available"] = services.verifier() != nullptr;
  out["storeOutcome"] = services.store().outcome();
  out["lastStatus"] = lastStatus_;
  out["lastProduct"] = lastProduct_;
  out["lastGoldbar"] = lastGoldbar_;
  out["credited"] = credited_;
  auto* purchases = const_cast<MoneyServices&>(services).purchases();
  // Without a purchase service the snapshot reads as not busy with 0 pending receipts.
  out["busy"] = purchases && purchases->busy();
  out["pendingReceipts"] = purchases ? purchases->pendingCount() : 0;
}

}  // namespace kop::money
