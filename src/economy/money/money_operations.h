/*
 * Lists the operations of the money screens once, as an X-macro, and expands that list into both
 * the operation constants and the table kAll. A component's awake then binds handlers to the
 * constants, as ChikyBank does with ops::kChikyBankOpen for the entry (ChikyBank, Open). An entry
 * alone therefore only makes the name known; it does nothing until a component registers a handler
 * for it.
 */
#pragma once
// The operations the money screens register: one line per "Controller.Operation".
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_MONEY_OPERATIONS(X)                \
  /* rewarded adverts and the coin boost */    \
  X(AdsManager, ShowRewardedVideo)             \
  X(AdsManager, EnableBanner)                  \
  X(AdsManager, HideBanner)                    \
  X(AdsManager, SetNextAdvertResult)           \
  X(AdsManager, SetAdvertFill)                 \
  X(CoinBoost, WatchAdvert)                    \
  /* the piggy bank */                         \
  X(ChikyBank, Open)                           \
  X(ChikyBank, Close)                          \
  X(ChikyBank, MoneySlotClaim)                 \
  X(ChikyBank, ChestStandardSlotClaim)         \
  X(ChikyBank, SendStoreToDB)                  \
  X(ChikyBank, RepeatCheckTrue)                \
  X(ChikyBank, RepeatCheckFalse)               \
  /* redeem codes */                           \
  X(RedeemCodeManager, Open)                   \
  X(RedeemCodeManager, Close)                  \
  X(RedeemCodeManager, RedeemPressed)          \
  X(RedeemCodeManager, RetrieveUpdate)         \
  /* special bundles */                        \
  X(SpecialOffersManager, Buy)                 \
  X(SpecialOffersManager, RetrieveUpdate)      \
  X(SpecialOffersManager, OpenConfirm)         \
  X(SpecialOffersManager, DeductGoldbar)       \
  X(SpecialOffersManager, DeductKesh)          \
  X(SpecialOffersManager, CloseConfirm)        \
  X(SpecialOffersManager, OpenBundlePreview)   \
  X(SpecialOffersManager, NextCard)            \
  X(SpecialOffersManager, PrevCard)            \
  X(SpecialOffersManager, ClosePreview)        \
  /* real-money goldbar */                     \
  X(IAPManager, BuyProduct)                    \
  X(IAPManager, SetStoreOutcome)               \
  X(IAPManager, SettlePending)                 \
  /* goldbar through the PC store */            \
  X(PcStoreManager, BuyViaPcStore)              \
  X(PcStoreManager, SetStoreOutcome)            \
  /* the web shop's virtual currency */         \
  X(WebShopManager, GetLatestGoldbar)           \
  X(WebShopManager, DeductVirtualCurrency)      \
  X(WebShopManager, SetItem)
// clang-format on

namespace kop::money::ops {

// Both expansions use the same list, so an operation cannot be declared and yet be absent from
// kAll, whose order follows the list. When adding an entry, end each line but the last with a
// backslash. Notes inside the list must use the block form, because lines are joined before
// comments are removed and a line comment would swallow the entries after it.
KOP_MONEY_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kAll = {KOP_MONEY_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::money::ops
