#pragma once
// The money features' outside services for one client, kept for its whole life: an HTTP client for the
// feeds and the store, the store sandbox, the goldbar purchases with their receipts waiting for the cloud,
// and the two feeds (redeem codes, special bundles) downloaded once at start and kept as last read.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "economy/adverts/coin_boost.h"
#include "economy/bundles/special_offers.h"
#include "economy/purchases/goldbar_purchase.h"
#include "economy/purchases/pc_sandbox_store.h"
#include "economy/purchases/sandbox_store.h"
#include "economy/redeem/redeem_codes.h"
#include "economy/shop/pack_purchase.h"
#include "engine/component.h"
#include "platform/webshop.h"

namespace kop::client {
class ClientContext;
}
namespace kop::net {
class RemoteFeed;
}

namespace kop::money {

class MoneyServices : public engine::Component {
 public:
  explicit MoneyServices(client::ClientContext& ctx);
  ~MoneyServices() override;

  std::string_view typeName() const override { return "MoneyServices"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void update() override;

  economy::SandboxStore& store() { return *store_; }
  // The PC store: whether it is in use is decided once, at start (setting "pcStore" = "on" and its client
  // started with "pcStoreAppId"); then goldbar packs come from its item definitions for the whole run.
  bool usingPcStore() const { return usingPcStore_; }
  std::uint32_t pcStoreAppId() const { return pcStoreAppId_; }
  economy::PcSandboxStore& pcStore() { return *pcStore_; }
  const std::vector<platform::PcStoreItemDefinition>& pcStoreItems() const { return pcAsStore_->items(); }
  // Its items as the shop's goldbar packs (empty until they are loaded).
  const economy::CatalogList<economy::TreasureDetails>& pcStorePacks() const { return pcPacks_; }
  // PC purchases, settled like the phone's: the cloud credits a verified receipt once; nullptr without it.
  economy::GoldbarPurchase* pcPurchases();
  // The web shop's virtual currency and catalog (the cloud service's web shop sandbox).
  platform::WebShopStore& webShop() { return *webShop_; }
  // A test's own web shop in place of the sandbox.
  void useWebShop(std::unique_ptr<platform::WebShopStore> shop) { webShop_ = std::move(shop); }
  // The cloud's receipt check of the signed-in session; nullptr when the cloud in use has none (the
  // embedded cloud of in-process runs): real-money purchases are not offered then.
  platform::ReceiptVerifier* verifier();
  economy::GoldbarPurchase* purchases();
  void loadProducts();
  void startPcStore();

  // Wall-clock time in ticks of 100 ns for the coin boost; unset: the system clock following the context's
  // clock. A test sets it to carry a virtual clock across a restart.
  std::function<economy::Ticks()> wallClock;

  // The shop's seam to these features, kept as long as the services (the client's life).
  std::unique_ptr<economy::PackPurchase> packs;

  void fetchRedeemCodes();
  void fetchOffers();
  const std::vector<economy::RedeemData>& codes() const { return codes_; }
  const std::vector<economy::offers>& offerList() const { return offers_; }
  bool codesLoaded() const { return codesLoaded_; }
  bool offersLoaded() const { return offersLoaded_; }

 private:
  client::ClientContext& ctx_;
  std::unique_ptr<platform::HttpClient> http_;
  std::unique_ptr<economy::SandboxStore> store_;
  std::unique_ptr<platform::WebShopStore> webShop_;
  std::unique_ptr<economy::PcSandboxStore> pcStore_;
  std::unique_ptr<economy::PcStoreAsStore> pcAsStore_;
  std::unique_ptr<economy::GoldbarPurchase> pcPurchases_;
  platform::ReceiptVerifier* pcPurchasesVerifier_ = nullptr;
  economy::CatalogList<economy::TreasureDetails> pcPacks_;
  bool usingPcStore_ = false;
  std::uint32_t pcStoreAppId_ = 0;
  std::unique_ptr<economy::GoldbarPurchase> purchases_;
  platform::ReceiptVerifier* purchasesVerifier_ = nullptr;
  std::unique_ptr<net::RemoteFeed> codesFeed_, offersFeed_;
  std::vector<economy::RedeemData> codes_;
  std::vector<economy::offers> offers_;
  bool codesLoaded_ = false, offersLoaded_ = false;
  std::string codesSource_ = "None", offersSource_ = "None", productsError_;
  bool productsLoaded_ = false;
  bool registered_ = false;
};

// The client's money services, created on first use.
MoneyServices& moneyServices(client::ClientContext& ctx);

}  // namespace kop::money
