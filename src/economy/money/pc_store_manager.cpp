/*
 * Sells the PC store's items by position in the item list and turns each purchase report into a
 * status, a notice or a reward display. A purchase goes from BuyViaPcStore to the shared purchase
 * object in the money services, comes back through onReport, and ends in OnPurchaseFinished when
 * it was credited or failed. Receipts left from an earlier run enter at onReport too, after the
 * profile has loaded. The store, its items and the purchase object belong to the services, which
 * can outlive this component, so the callbacks check that it still exists.
 */
#include "economy/money/pc_store_manager.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "economy/money/money_access.h"
#include "economy/money/money_operations.h"
#include "economy/money/money_services.h"
#include "economy/shop/shop.h"
#include "engine/world.h"

namespace kop::money {

PcStoreManager::PcStoreManager(client::ClientContext& ctx) : ctx_(ctx) {}

PcStoreManager::~PcStoreManager() {
  *alive_ = false;
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void PcStoreManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "PcStoreManager");
  // Only one manager can hold the registration. A second one removes itself and returns at once,
  // before it adds operations or a profile listener that would act twice.
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  auto& ops = world().ops();
  const auto h = handle();
  // The clamp comes before the cast because a negative int would become a huge unsigned position:
  // -1 turns into 0 here.
  ops.addTyped<int>(
      ops::kPcStoreManagerBuyViaPcStore, [this](int i) { BuyViaPcStore(static_cast<std::size_t>(std::max(i, 0))); }, h);
  ops.addTyped<std::string>(
      ops::kPcStoreManagerSetStoreOutcome, [this](std::string o) { moneyServices(ctx_).pcStore().setOutcome(o); }, h);
  // Receipts a previous run was paid for go out once the record has been read, as the phone's do.
  profile(ctx_).onProfileLoaded.add(
      [this] {
        auto* purchases = moneyServices(ctx_).pcPurchases();
        // The flag is set only after the other checks pass. A profile load as a guest, or without
        // a receipt verifier, therefore leaves the work to a later load, while loads after a
        // successful start do not send the receipts again.
        if (settledAtStart_ || isGuest(ctx_) || !purchases) return;
        settledAtStart_ = true;
        // `alive_` is the only strong owner, so the weak pointer expires when the manager is
        // destroyed. A report arriving after that is dropped instead of reaching a dangling
        // `this`.
        std::weak_ptr<bool> alive = alive_;
        purchases->settlePending([this, alive](const economy::PurchaseReport& r) {
          if (!alive.expired()) onReport(r);
        });
      },
      h);
}

bool PcStoreManager::usingPcStore() const { return moneyServices(ctx_).usingPcStore(); }

const std::vector<platform::PcStoreItemDefinition>& PcStoreManager::pcStoreItems() const {
  return moneyServices(ctx_).pcStoreItems();
}

std::string PcStoreManager::priceText(const std::string& productId) const {
  const int i = indexOf(productId);
  return i < 0 ? std::string() : pcStoreItems()[static_cast<std::size_t>(i)].price;
}

// The result can be passed straight to BuyViaPcStore, since both read the same item list. Callers
// must test for -1 before casting it to an unsigned index.
int PcStoreManager::indexOf(const std::string& productId) const {
  const auto& items = pcStoreItems();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].productId == productId) return static_cast<int>(i);
  return -1;
}

void PcStoreManager::BuyViaPcStore(std::size_t index) {
  // The purchase is made in the name of the profile's user ID, so a guest or a profile without one
  // is asked to link an account before the store is involved.
  if (isGuest(ctx_) || profile(ctx_).userID.empty()) return notice(ctx_, ui::TextKeys::kSHOPPLZLINK);
  auto* purchases = moneyServices(ctx_).pcPurchases();
  const auto& items = pcStoreItems();
  // `purchases` is null when the PC store is not in use or the cloud has no receipt verifier. The
  // index check also covers an item list that is still empty.
  if (!purchases || index >= items.size()) {
    ctx_.log().warn("the PC store has nothing to sell here");
    return notice(ctx_, ui::TextKeys::kPURCHASEDFAILED);
  }
  currentPcStoreIndex = index;
  Cart = {items[index]};
  std::weak_ptr<bool> alive = alive_;
  lastStatus_ = "buying";
  if (!purchases->buy(items[index].productId, profile(ctx_).userID, [this, alive](const economy::PurchaseReport& r) {
        if (!alive.expired()) onReport(r);
      }))
    ctx_.log().info("a purchase is already under way");
}

void PcStoreManager::onReport(const economy::PurchaseReport& r) {
  using S = economy::PurchaseReport::Status;
  switch (r.status) {
    case S::Credited:
      lastStatus_ = "credited";
      return OnPurchaseFinished(true);
    // The goldbar was added on an earlier occasion, so there is no reward display and no count;
    // only the profile is reloaded to show the current balance.
    case S::AlreadyCredited:
      lastStatus_ = "alreadyCredited";
      if (auto* l = login(ctx_)) l->RefreshData();
      return;
    // The player has paid, so this is shown as pending rather than failed. A failure notice could
    // lead to a second payment.
    case S::VerifyLater:
      lastStatus_ = "verifyLater";
      ctx_.log().warn("{}: paid, the cloud has not credited it yet ({}); it is sent again later", r.productId,
                      r.reason);
      return notice(ctx_, ui::TextKeys::kPURCHASEPENDING);
    case S::Cancelled:
    case S::Failed:
    case S::Refused:
      lastStatus_ = "failed";
      return OnPurchaseFinished(false);
  }
}

void PcStoreManager::OnPurchaseFinished(bool success) {
  const auto& items = pcStoreItems();
  if (currentPcStoreIndex >= items.size()) return;
  const auto& item = items[currentPcStoreIndex];
  if (!success) {
    ctx_.log().info("{} failed buy", item.Name);
    return notice(ctx_, ui::TextKeys::kPURCHASEDFAILED);
  }
  // Id is the goldbar amount, so 0 means there is nothing to show: the count, the reward display
  // and the reload are all skipped.
  if (item.Id < 1) return;
  ctx_.log().info("Successfully purchased {}", item.Name);
  ++credited_;
  // The cloud has credited the goldbar with the receipt; the reload shows it.
  showReceived(ctx_, {economy::Grant::goldbar(static_cast<std::int32_t>(std::min<std::uint32_t>(item.Id, INT32_MAX)))});
  // The shop is looked up when the delay ends, not now, because it may be gone 0.3 seconds later.
  invoke("DelayClose", 0.3, [this] {
    if (auto* shop = ctx_.controllers().get<economy::Shop>()) shop->DelayClose();
  });
  if (auto* l = login(ctx_)) l->RefreshData();
}

void PcStoreManager::describe(nlohmann::json& out) const {
  auto& services = moneyServices(ctx_);
  out["usingPcStore"] = services.usingPcStore();
  out["pcStoreAppId"] = services.pcStoreAppId();
  out["storeOutcome"] = services.pcStore().outcome();
  auto& items = out["pcStoreItems"] = nlohmann::json::array();
  for (const auto& i : pcStoreItems())
    items.push_back({{"Id", i.Id}, {"Name", i.Name}, {"Description", i.Description}, {"price", i.price}});
  out["currentPcStoreIndex"] = currentPcStoreIndex;
  out["lastStatus"] = lastStatus_;
  out["credited"] = credited_;
  // pcPurchases() creates its object on demand, so reading the description can build it. A 0 can
  // also mean that there is no purchase object at all.
  auto* purchases = const_cast<MoneyServices&>(services).pcPurchases();
  out["pendingReceipts"] = purchases ? purchases->pendingCount() : 0;
}

}  // namespace kop::money
