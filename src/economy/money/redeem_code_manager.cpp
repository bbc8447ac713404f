#include "economy/money/redeem_code_manager.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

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
  ops.addSimple(ops::kRedeemCodeManagerOpen, [this] { Open(); }, h);
  ops.addSimple(ops::kRedeemCodeManagerClose, [this] { Close(); }, h);
  ops.addSimple(ops::kRedeemCodeManagerRetrieveUpdate, [this] { RetrieveUpdate(); }, h);
  ops.add(
      ops::kRedeemCodeManagerRedeemPressed,
      [this](const engine::OpArgs& args) {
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

void RedeemCodeManager::RetrieveUpdate() { moneyServices(ctx_).fetchRedeemCodes(); }

void RedeemCodeManager::RedeemPressed(const std::string& given) {
  auto* input = ctx_.world().ui().find(kInput);
  const std::string typed = !given.empty() ? given : input ? input->inputText() : std::string();
  auto& p = profile(ctx_);
  auto result = economy::redeem(typed, moneyServices(ctx_).codes(), p.codeRedeemed, ctx_.catalogs(),
                                isGuest(ctx_) || p.userID.empty());
  using S = economy::RedeemResult::Status;
  auto* l = login(ctx_);
  switch (result.status) {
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
  // The code is recorded first: should anything below fail, the player keeps what reached the cloud and
  // the code cannot be used a second time to make up for it.
  l->AddNewCodeRedeem(result.code);
  std::int64_t kesh = 0, goldbar = 0;
  for (const auto& g : result.grants) {
    if (g.what == economy::Grant::What::Kesh) kesh += g.amount;
    if (g.what == economy::Grant::What::Goldbar) goldbar += g.amount;
    if (g.what == economy::Grant::What::Item) grantItem(*l, g.kind, g.code);
  }
  if (kesh > 0) l->AdjustCoin(economy::saturatingAdd(0, kesh));
  if (goldbar > 0) l->AdjustDiamond(economy::saturatingAdd(0, goldbar));
  showReceived(ctx_, result.grants);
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
  for (const auto& g : lastGrants_) grants.push_back(describeGrant(g));
}

}  // namespace kop::money
