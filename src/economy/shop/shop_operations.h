/*
 * One macro list names the shop's operations, and the namespace expands it twice: once with
 * KOP_DECLARE_OPERATION and once with KOP_OPERATION_ENTRY to fill kShopAll. Both read the same
 * rows, so adding or removing one changes the declarations and the array together.
 */
#pragma once
// The operations the shop registers: one line per "Controller.Operation".
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_SHOP_OPERATIONS(X) \
  X(Shop, Open)                         \
  X(Shop, ShopReset)                    \
  X(Shop, ChangeTab)                    \
  X(Shop, ChangeSubTab)                 \
  X(Shop, ChangeRoleSection)            \
  X(Shop, ChangeCharacter)              \
  X(Shop, UpdateConfirmQuickchatEmote)  \
  X(Shop, UpdateConfirmTreasure)        \
  X(Shop, BuyViaGoldbar)                \
  X(Shop, BuyViaKesh)                   \
  X(Shop, BuyViaMoney)                  \
  X(Shop, PressGoldbar)                 \
  X(Shop, PressKesh)                    \
  X(Shop, PressMoney)                   \
  X(Shop, DeductGoldbar)                \
  X(Shop, DeductKesh)                   \
  X(Shop, DeductMoney)                  \
  X(Shop, CloseConfirm)                 \
  X(Shop, DelayClose)
// clang-format on

namespace kop::economy::ops {

// X receives two arguments, so a macro passed here must take both.
KOP_SHOP_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kShopAll = {KOP_SHOP_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::economy::ops
