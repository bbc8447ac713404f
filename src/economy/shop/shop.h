#pragma once
// Shop: the main menu's screen where a signed-in player buys characters, pets, quick chats, emotes and kesh
// packs with goldbar or kesh (content/ui/shop.json, `CanvasRoot/SafeAreaUI/P_Shop`). Five tabs: 0 characters
// (sub-tabs police, robber), 1 pets, 2 quick chats and emotes (police, robber, emotes), 3 currency packs
// (goldbar, kesh), 4 bundles. Every purchase goes through the confirmation dialog; confirming checks the
// cached balance, queues the reward card, shows the reward panel and then grants and charges in one profile
// write (`placePurchase`). Money purchases and bundles go through the registered `PackPurchase`.
// Navigation state only: ownership and balances are always read from the cached profile.
#include <cstdint>
#include <string>

#include "economy/shop/pack_purchase.h"
#include "engine/color.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::economy {

inline constexpr const char* kShopPanel = "CanvasRoot/SafeAreaUI/P_Shop";

class Shop : public engine::Component {
 public:
  explicit Shop(client::ClientContext& ctx);
  ~Shop() override;

  std::string_view typeName() const override { return "Shop"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  void Open();  // shows the screen and resets it
  void ShopReset();
  void ChangeTab(int indexTab);
  void ChangeSubTab(int indexTab);
  void ChangeRoleSection(int index);
  void ChangeTabCategory(const std::string& categoryName);
  void RefreshList(int categories);
  void ChangeCharacter(int index);
  void UpdateConfirmQuickchatEmote(int index);
  void UpdateConfirmTreasure(int index);
  void BuyViaGoldbar() { openConfirm(Currency::Goldbar); }
  void BuyViaKesh() { openConfirm(Currency::Kesh); }
  void BuyViaMoney();
  // A price button of a quick-chat, emote or pack row: remember the entry, then open the dialog.
  void PressGoldbar(int index);
  void PressKesh(int index);
  void PressMoney(int index);
  void DeductGoldbar() { deduct(Currency::Goldbar); }
  void DeductKesh() { deduct(Currency::Kesh); }
  void DeductMoney();
  void CloseConfirm();
  void DelayClose();

  int currentTabIndex = 0;
  int currentSubTabIndex = 0;
  int categoryIndex = 0;  // 0 police, 1 robber, 2 pets
  int currentBtnIndex = 0;
  int currentPcStoreIndex = 0;  // the goldbar pack pressed while the PC store sells them
  engine::Color btnActiveColor{0.27f, 0.55f, 0.8f, 1};
  engine::Color closeColor{0.55f, 0.55f, 0.6f, 1};

 private:
  struct Priced;
  bool guest() const;
  bool owns(int section, const std::string& code) const;
  bool released(int section, const std::string& code) const;
  bool selected(const Priced& p) const;
  Priced entryAt(int index) const;   // the entry of the open tab and sub-tab at `index`
  bool sellsThroughPcStore() const;  // the open list is the goldbar packs and the PC store sells them
  engine::UiNode* node(const std::string& rel) const;
  void showPage(int tab);
  void recolourGrid();
  void fillPreview();
  void rebuildChats(bool police);
  void rebuildEmotes();
  void rebuildPacks(bool goldbar);
  void rebuildBundles();
  void refreshCurrency();
  void openConfirm(Currency currency);
  void deduct(Currency currency);
  PackPurchase& packs();
  const CatalogList<TreasureDetails>& goldbarPacks() const;

  client::ClientContext& ctx_;
  UnavailablePackPurchase unavailable_;
  bool registered_ = false;
  bool confirmMoney_ = false;
  Currency confirmCurrency_ = Currency::Kesh;
  std::string confirmButton_ = "none";  // the dialog's confirm button in sight, for the snapshot
};

// Adds the shop screen and its main-menu button to the menu scene.
void setUpShopMenuScene(client::ClientContext& ctx);

}  // namespace kop::economy
