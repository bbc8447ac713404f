/*
 * Lists the account operations once, as a macro table, and expands that table twice so that the
 * named constants and the array of entries cannot drift apart. The table takes a row macro as X,
 * and the two passed at the end of the header decide what a controller and operation pair turns
 * into. Adding or removing a row changes both results together, and the array keeps the order of
 * the rows. The table is one logical line: each row but the last ends in a backslash, and notes
 * inside it must be block comments, since a // comment would swallow the rows after it.
 */
#pragma once
// The operations the account folder's components register: one line per "Controller.Operation". The
// constants (`ops::kLoginManagerGuestLogin`...) and the list of them all (`ops::kAll`) come from this table.
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_ACCOUNT_OPERATIONS(X) \
  /* LoginAccount, the sign-in screen and its pages */               \
  X(LoginAccount, SocialLogin)                                       \
  X(LoginAccount, ResetLogin)                                        \
  X(LoginAccount, StartClicked)                                      \
  X(LoginAccount, OnShown)                                           \
  X(SocialAuthorizationPage, SocialLogin)                            \
  X(AuthorizationPage, SignIn)                                       \
  X(RegistrationPage, Register)                                      \
  X(ResetPasswordPage, ResetPassword)                                \
  /* the update check's pop-up, the news panel, the tutorial */     \
  X(NewUpdatesPopup, Update)                                         \
  X(NewUpdatesPopup, NotNow)                                         \
  X(NewsMenu, Open)                                                  \
  X(NewsMenu, Select)                                                \
  X(NewsMenu, OpenLink)                                              \
  X(NewsMenu, Close)                                                 \
  /* PlayerDataManager */                                            \
  X(PlayerDataManager, LoadUserData)                                 \
  X(PlayerDataManager, AdjustCoin)                                   \
  X(PlayerDataManager, AdjustIngameCoin)                             \
  /* LoadingManager */                                               \
  X(HideOnGuestAccount, RecheckHide)                                 \
  /* the birth date form */                                          \
  X(DropDownMonth, Select)                                           \
  X(DropDownDay, Select)                                             \
  X(DropDownYearAdd, Select)                                         \
  X(DOB, MaleClick)                                                  \
  X(DOB, FemaleClick)                                                \
  X(DOB, SubmitData)                                                 \
  /* LoginManager: sign-in, profile fields, currencies, unlocks */   \
  X(LoginManager, InitializeCloud)                                   \
  X(LoginManager, RefreshData)                                       \
  X(LoginManager, LoadUserData)                                      \
  X(LoginManager, UpdateDisplayCurrency)                             \
  X(LoginManager, GuestLogin)                                        \
  X(LoginManager, SignOutAccount)                                    \
  X(LoginManager, EnableOnlineButtonGuest)                           \
  X(LoginManager, DelayAssign)                                       \
  X(LoginManager, OnHideGame)                                        \
  X(LoginManager, UpdateUsernameDatabase)                            \
  X(LoginManager, UpdateUsernameAuth)                                \
  X(LoginManager, UpdateEmail)                                       \
  X(LoginManager, UpdatePlatform)                                    \
  X(LoginManager, UpdateBirthday)                                    \
  X(LoginManager, UpdateGender)                                      \
  X(LoginManager, SetUsernameCloud)                                  \
  X(LoginManager, UpdateCoin)                                        \
  X(LoginManager, UpdateTotalCollectedCoin)                          \
  X(LoginManager, UpdateIngameCoin)                                  \
  X(LoginManager, UpdateTotalCollectedIngameCoin)                    \
  X(LoginManager, UpdateIngameClaimed)                               \
  X(LoginManager, UpdateDiamond)                                     \
  X(LoginManager, UpdateTotalCollectedDiamond)                       \
  X(LoginManager, UpdatePoliceCharacters)                            \
  X(LoginManager, UpdateRobberCharacters)                            \
  X(LoginManager, UpdatePetCharacters)                               \
  X(LoginManager, UpdatePoliceQuickChat)                             \
  X(LoginManager, UpdateRobberQuickChat)                             \
  X(LoginManager, UpdateEmote)                                       \
  X(LoginManager, UpdateUnlockBuyPolice)                             \
  X(LoginManager, UpdateUnlockBuyRobber)                             \
  X(LoginManager, UpdateUnlockBuyPet)                                \
  X(LoginManager, UpdateUnlockBuyPoliceQuickchat)                    \
  X(LoginManager, UpdateUnlockBuyRobberQuickchat)                    \
  X(LoginManager, UpdateUnlockBuyEmote)                              \
  X(LoginManager, UpdateCodeRedeemed)                                \
  X(LoginManager, UpdateCurrentQuickchatSlotPolice)                  \
  X(LoginManager, UpdateCurrentQuickchatSlotRobber)                  \
  X(LoginManager, UpdateCurrentEmoteSlot)                            \
  X(LoginManager, SavingQuickchatSlotPolice)                         \
  X(LoginManager, SavingQuickchatSlotRobber)                         \
  X(LoginManager, SavingEmote)                                       \
  X(LoginManager, AdjustCoin)                                        \
  X(LoginManager, AdjustDiamond)                                     \
  X(LoginManager, AdjustIngameCoin)                                  \
  X(LoginManager, AdjustTotalCollectedCoin)                          \
  X(LoginManager, AdjustTotalCollectedDiamond)                       \
  X(LoginManager, AdjustTotalCollectedIngameCoin)                    \
  X(LoginManager, AdjustBothCoin)                                    \
  X(LoginManager, AdjustIngameClaimed)                               \
  X(LoginManager, WebShopAdjustDiamond)                              \
  X(LoginManager, AddNewPoliceChar)                                  \
  X(LoginManager, AddNewRobberChar)                                  \
  X(LoginManager, AddNewPetChar)                                     \
  X(LoginManager, AddNewPoliceQuickchat)                             \
  X(LoginManager, AddNewRobberQuickchat)                             \
  X(LoginManager, AddNewEmote)                                       \
  X(LoginManager, AddNewUnlockBuyPolice)                             \
  X(LoginManager, AddNewUnlockBuyRobber)                             \
  X(LoginManager, AddNewUnlockBuyPet)                                \
  X(LoginManager, AddNewUnlockBuyPoliceQuickchat)                    \
  X(LoginManager, AddNewUnlockBuyRobberQuickchat)                    \
  X(LoginManager, AddNewUnlockBuyEmote)                              \
  X(LoginManager, AddNewCodeRedeem)                                  \
  X(LoginManager, AddNewCurrentQuickchatSlotPolice)                  \
  X(LoginManager, AddNewCurrentQuickchatSlotRobber)                  \
  X(LoginManager, AddNewCurrentEmoteSlot)                            \
  X(LoginManager, LoginGateway)                                      \
  X(LoginManager, CloudLogin)                                        \
  X(LoginManager, CloudRegister)                                     \
  X(LoginManager, SignInCustomEmail)                                 \
  X(LoginManager, RegisterCustomEmail)
// clang-format on

namespace kop::account::ops {

// First pass over the table, which declares each row's constant in this namespace; kAll below is
// built from the same rows. Both row macros must be defined by this point, because X is expanded
// here and not where the table is written. Controller and operation together identify a row:
// AdjustCoin stands under both PlayerDataManager and LoginManager, so an operation name may
// repeat, but a repeated pair would declare the same constant twice. The std::array deduces its
// type and size from the entries, so the table needs at least one row and its entries must share
// one type.
KOP_ACCOUNT_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kAll = {KOP_ACCOUNT_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::account::ops
