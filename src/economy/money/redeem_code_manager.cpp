/*
 * Runs the redeem panel: it opens and closes it, reads the typed code, has economy::redeem judge
 * it and writes the result to the profile. The code list comes from the money services and the
 * spent codes from the profile, so this class stores neither. Its own fields, the last result and
 * the last grants, serve the description only. The panel is looked up by path at each use, and a
 * missing one is simply skipped.
 */
#include "economy/money/redeem_code_manager.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "economy/money/money_access.h"
#include "economy/money/money_operations.h"
#include "economy/money/money_services.h"
#include "economy/redeem/redeem_codes.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"

namespace kop::money {
namespace {
constexpr const char* kPanel = "CanvasRoot/SafeAreaUI/P_Redeem";
constexpr const char* kInput = "CanvasRoot/SafeAreaUI/P_Redeem/CodeInput";
}  // namespace

RedeemCodeManager::RedeemCodeManager(client::ClientContext& ctx) : ctx_(ctx) {}

RedeemCodeManager::~RedeemCodeManager() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void RedeemCodeManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "RedeemCodeManager");
  auto& ops = world().ops();
  const auto h = handle();
  ops.addSimple(
      ops::kRedeemCodeManagerOpen, [this] { Open(); }, h);
  ops.addSimple(
      ops::kRedeemCodeManagerClose, [this] { Close(); }, h);
  ops.addSimple(
      ops::kRedeemCodeManagerRetrieveUpdate, [this] { RetrieveUpdate(); }, h);
  ops.add(
      ops::kRedeemCodeManagerRedeemPressed,
      [this](const engine::OpArgs& args) {
        // Without an argument the empty string makes RedeemPressed fall back to the input field,
        // so one operation serves both the button and a caller that supplies a code.
        RedeemPressed(args.empty() ? std::string() : args[0]);
        return engine::Status::success();
      },
      h);
}

void RedeemCodeManager::Open() {
  if (isGuest(ctx_)) return;  // guests never see the panel
  if (auto* p = ctx_.world().ui().find(kPanel)) p->setVisible(true);
}

void RedeemCodeManager::Close() {
  if (auto* p = ctx_.world().ui().find(kPanel)) p->setVisible(false);
}

// Starts a new download and returns. Codes are checked against the old list until a usable answer
// replaces it.
void RedeemCodeManager::RetrieveUpdate() { moneyServices(ctx_).fetchRedeemCodes(); }

void RedeemCodeManager::RedeemPressed(const std::string& given) {
  auto* input = ctx_.world().ui().find(kInput);
  // A given code wins over the field. With neither a code nor an input field the text is empty and
  // still goes through the normal check.
  const std::string typed = !given.empty() ? given : input ? input->inputText() : std::string();
  auto& p = profile(ctx_);
  // A profile without a user ID counts as a guest even if isGuest says otherwise. The check itself
  // changes no profile data here; it returns a status and the grants, which are applied further
  // down.
  auto result = economy::redeem(typed, moneyServices(ctx_).codes(), p.codeRedeemed, ctx_.catalogs(),
                                isGuest(ctx_) || p.userID.empty());
  using S = economy::RedeemResult::Status;
  auto* l = login(ctx_);
  switch (result.status) {
    // A guest gets no notice, only the recorded result, in line with Open, which does not show
    // guests the panel.
    case S::Guest:
      lastResult_ = "guest";
      return;
    case S::AlreadyClaimed:
      lastResult_ = "alreadyClaimed";
      return notice(ctx_, ui::TextKeys::kALREADYCLAIM);
    case S::Invalid:
      lastResult_ = "invalid";
      return notice(ctx_, ui::TextKeys::kCODEINVALID);
    case S::Granted:
      break;
  }
  if (!l) return;
  ctx_.log().info("redeem code {} found", result.code);
  for (const auto& unknown : result.unknownItems)
    ctx_.log().warn("redeem code {} names {}, which no catalog has; not granted", result.code, unknown);
  // The code, the items and the amounts in one write: a code is never spent without its rewards, nor its
  // rewards kept without the code being spent.
  ProfileChange change;
  change.codeRedeemed = result.code;
  change.reason = "redeem " + result.code;
  // Amounts of the same currency add up while items stay separate entries: grants of 100 kesh, 50
  // kesh and one item give `change.kesh` 150 and one pair of kind and code in `change.owned`.
  for (const auto& g : result.grants) {
    if (g.what == economy::Grant::What::Kesh) change.kesh += g.amount;
    if (g.what == economy::Grant::What::Goldbar) change.goldbar += g.amount;
    if (g.what == economy::Grant::What::Item) change.owned.emplace_back(g.kind, g.code);
  }
  showReceived(ctx_, result.grants);
  // On refusal the method stops before the field is cleared and the panel closed, so the typed
  // code stays there for another try. `lastGrants_` keeps the grants of the last success.
  if (!applyProfileChange(ctx_, change)) {
    lastResult_ = "refused";
    return notice(ctx_, ui::TextKeys::kCODEINVALID);
  }
  // The reload must follow the accepted write, or it could fetch the profile as it was before the
  // rewards.
  l->RefreshData();
  lastResult_ = "granted";
  lastGrants_ = result.grants;
  if (input) input->setInputText("");
  Close();
}

void RedeemCodeManager::describe(nlohmann::json& out) const {
  auto& services = moneyServices(ctx_);
  out["doneLoad"] = services.codesLoaded();
  out["codes"] = services.codes().size();
  out["lastResult"] = lastResult_;
  auto& grants = out["lastGrants"] = nlohmann::json::array();
  // These are the grants of the last successful code, so they can stand next to a `lastResult` of
  // a later failed attempt.
  for (const auto& g : lastGrants_) grants.push_back(describeGrant(g));
}

}  // namespace kop::money
