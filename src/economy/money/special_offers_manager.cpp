/*
 * Sells bundles from the offer list that moneyServices holds, each addressed by its position in
 * that list. A purchase reloads the profile, plans against it, stops with a recorded result when
 * the plan is not Bought, and otherwise writes one ProfileChange and reloads again. awake()
 * exposes the purchase, the confirm dialog and the card preview as operations; these hand back no
 * answer, so the last outcome is kept in members and shown by describe(). An index means something
 * only against the current list.
 */
#include "economy/money/special_offers_manager.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "economy/money/money_access.h"
#include "economy/money/money_operations.h"
#include "economy/money/money_services.h"
#include "engine/world.h"

namespace kop::money {

SpecialOffersManager::SpecialOffersManager(client::ClientContext& ctx) : ctx_(ctx) {}

SpecialOffersManager::~SpecialOffersManager() {
  // Undo only what awake() achieved: registered_ stays false when awake() did not run or the
  // registration was turned down.
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void SpecialOffersManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "SpecialOffersManager");
  auto& ops = world().ops();
  const auto h = handle();
  // A negative index becomes 0 before the cast, since -1 as std::size_t would be a huge number; -3
  // therefore means the first bundle. Buy() checks the upper end itself.
  ops.addTyped<int, std::string>(
      ops::kSpecialOffersManagerBuy,
      [this](int index, std::string currency) { Buy(static_cast<std::size_t>(std::max(index, 0)), currency); }, h);
  ops.addSimple(
      ops::kSpecialOffersManagerRetrieveUpdate, [this] { moneyServices(ctx_).fetchOffers(); }, h);
  const auto index = [](int i) { return static_cast<std::size_t>(std::max(i, 0)); };
  ops.addTyped<int>(
      ops::kSpecialOffersManagerOpenConfirm, [this, index](int i) { OpenConfirm(index(i)); }, h);
  ops.addSimple(
      ops::kSpecialOffersManagerDeductGoldbar, [this] { DeductGoldbar(); }, h);
  ops.addSimple(
      ops::kSpecialOffersManagerDeductKesh, [this] { DeductKesh(); }, h);
  ops.addSimple(
      ops::kSpecialOffersManagerCloseConfirm, [this] { CloseConfirm(); }, h);
  ops.addTyped<int>(
      ops::kSpecialOffersManagerOpenBundlePreview, [this, index](int i) { OpenBundlePreview(index(i)); }, h);
  ops.addSimple(
      ops::kSpecialOffersManagerNextCard, [this] { NextCard(); }, h);
  ops.addSimple(
      ops::kSpecialOffersManagerPrevCard, [this] { PrevCard(); }, h);
  ops.addSimple(
      ops::kSpecialOffersManagerClosePreview, [this] { ClosePreview(); }, h);
}

const std::vector<economy::offers>& SpecialOffersManager::OfferList() const { return moneyServices(ctx_).offerList(); }

// An index past the end gives an empty list. Ownership is taken from the profile at each call, so
// the same bundle can give a different refund before and after a purchase.
std::vector<economy::BundleContent> SpecialOffersManager::contents(std::size_t index) const {
  const auto& list = OfferList();
  if (index >= list.size()) return {};
  return economy::bundleContents(list[index], ctx_.catalogs(), ownedLists(profile(ctx_)));
}

bool SpecialOffersManager::Buy(std::size_t index, const std::string& currency) {
  const auto& list = OfferList();
  auto* l = login(ctx_);
  // These early exits leave lastResult_ alone, so describe() goes on showing the attempt before
  // this one.
  if (index >= list.size() || !l) return false;
  // Text other than "goldbar" counts as kesh; an unknown currency is not reported as an error.
  const auto paying =
      currency == "goldbar" ? economy::BundlePrice::Currency::Goldbar : economy::BundlePrice::Currency::Kesh;
  // Reload before planning: the plan compares the balances and owned lists with the bundle, and
  // stale ones would give a wrong price check or refund.
  l->RefreshData();
  auto& p = profile(ctx_);
  // A profile without a user ID is planned as a guest even when isGuest() says otherwise.
  auto plan = economy::planBundlePurchase(list[index], paying, p.coin, p.diamond, ctx_.catalogs(), ownedLists(p),
                                          isGuest(ctx_) || p.userID.empty());
  using S = economy::BundlePurchase::Status;
  switch (plan.status) {
    case S::Guest:
      lastResult_ = "guest";
      notice(ctx_, ui::TextKeys::kSHOPPLZLINK);
      return false;
    case S::NotForSale:
      lastResult_ = "notForSale";
      ctx_.log().info("Special bundle price not set");
      return false;
    case S::NotEnough:
      lastResult_ = "notEnough";
      notice(ctx_, paying == economy::BundlePrice::Currency::Goldbar ? ui::TextKeys::kNOTENOUGHGOLDBAR
                                                                     : ui::TextKeys::kNOTENOUGHKUPANG);
      return false;
    case S::Bought:
      break;
  }
  ProfileChange change;
  change.kesh = plan.keshChange;
  change.goldbar = plan.goldbarChange;
  // Only item grants go into the owned list; currency reaches the profile through the two net
  // changes above.
  for (const auto& g : plan.grants)
    if (g.what == economy::Grant::What::Item) change.owned.emplace_back(g.kind, g.code);
  change.reason = "bundle " + list[index].Name + " " + currency;
  showReceived(ctx_, plan.grants);
  // Everything granted, the price charged and the refund paid in one write of the net change per currency.
  if (!applyProfileChange(ctx_, change)) {
    lastResult_ = "refused";
    notice(ctx_, ui::TextKeys::kPURCHASEDFAILED);
    return false;
  }
  // Reload after the write so that the screens and the next plan work from the new balances and
  // items. Grants and refund are stored on this path alone, so after a refused attempt describe()
  // shows them from the last successful purchase beside the newer lastResult_.
  l->RefreshData();
  lastResult_ = "bought";
  lastGrants_ = plan.grants;
  lastRefund_ = plan.refund;
  return true;
}

void SpecialOffersManager::describe(nlohmann::json& out) const {
  auto& list = out["offers"] = nlohmann::json::array();
  // The refund listed for an offer is worked out for what the player owns at this moment, not
  // stored with the offer.
  for (std::size_t i = 0; i < OfferList().size(); ++i) {
    const auto& b = OfferList()[i];
    const auto price = economy::bundlePrice(b);
    list.push_back({{"name", b.Name},
                    {"enabled", b.Enabled},
                    {"price", price.amount},
                    {"currency", price.currency == economy::BundlePrice::Currency::Goldbar ? "goldbar"
                                 : price.currency == economy::BundlePrice::Currency::Kesh  ? "kesh"
                                                                                           : "none"},
                    {"refund", economy::bundleRefund(contents(i))}});
  }
  out["lastResult"] = lastResult_;
  out["lastRefund"] = lastRefund_;
  describeDialogs(out);
  auto& grants = out["lastGrants"] = nlohmann::json::array();
  for (const auto& g : lastGrants_) grants.push_back(describeGrant(g));
}

}  // namespace kop::money
