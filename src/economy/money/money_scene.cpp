/*
 * Merges the menu's money screens, creates one world object for each money controller and puts the
 * shop's pack seller in the controller registry. The controllers reach their shared state through
 * the money services, which are fetched before any of them is created. A map scene gets the advert
 * controller alone, with its flag false.
 */
#include "economy/money/money_scene.h"

#include <spdlog/spdlog.h>

#include "client/context.h"
#include "economy/money/ads_manager.h"
#include "economy/money/chiky_bank.h"
#include "economy/money/iap_manager.h"
#include "economy/money/money_pack_purchase.h"
#include "economy/money/money_services.h"
#include "economy/money/pc_store_manager.h"
#include "economy/money/redeem_code_manager.h"
#include "economy/money/special_offers_manager.h"
#include "economy/money/web_shop_manager.h"
#include "engine/world.h"
#include "net/screen_loader.h"

namespace kop::money {
namespace {
// A layout that fails to merge is logged and the caller's loop goes on, so one bad file does not
// stop the panels after it.
void loadPanel(client::ClientContext& ctx, const char* file) {
  net::ensureCanvas(ctx.world());
  if (auto st = net::mergeScreen(ctx.world(), file, "CanvasRoot/SafeAreaUI"); !st)
    ctx.log().error("money layout {}: {}", file, st.message);
}
}  // namespace

void setUpMenuMoney(client::ClientContext& ctx) {
  for (const char* file : {"piggy_bank.json", "redeem.json", "advert.json", "advert_banner.json", "bundle_confirm.json",
                           "bundle_preview.json"})
    loadPanel(ctx, file);
  auto& services = moneyServices(ctx);
  auto& world = ctx.world();
  world.create("AdsManager").addComponent<AdsManager>(ctx, true);
  world.create("ChikyBank").addComponent<ChikyBank>(ctx);
  world.create("RedeemCodeManager").addComponent<RedeemCodeManager>(ctx);
  world.create("SpecialOffersManager").addComponent<SpecialOffersManager>(ctx);
  world.create("IAPManager").addComponent<IAPManager>(ctx);
  world.create("WebShopManager").addComponent<WebShopManager>(ctx);
  world.create("PcStoreManager").addComponent<PcStoreManager>(ctx);
  // The services outlive the scene, so a later menu load finds `packs` set and skips both creation
  // and registration. The registry is handed a raw pointer; the services stay the owner.
  if (!services.packs) {
    services.packs = std::make_unique<MoneyPackPurchase>(ctx);
    if (!ctx.controllers().registerUnlisted<economy::PackPurchase>(services.packs.get()))
      ctx.log().warn("another currency-pack seller is registered; the shop keeps it");
  }
}

void setUpMapMoney(client::ClientContext& ctx) {
  ctx.world().create("AdsManager").addComponent<AdsManager>(ctx, false);
}

}  // namespace kop::money
