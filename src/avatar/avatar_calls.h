/*
 * Lists each remote call once, as an X-macro row, and expands the rows twice: once into
 * declarations, once into the elements of an array. Senders and receivers meet through the
 * resulting constants: AvatarDisguise registers a handler under calls::kChangeToProps and sends
 * with the same constant, so a call's name is spelled in one place only. The types after a name
 * are the arguments the call carries, in order, and a row with a name alone carries none. A row
 * added to the table reaches both expansions without another edit.
 */
#pragma once
// The remote calls the avatar's components receive: one line per call, its name and argument types. The
// constants (`calls::kPlayerFall`...) and the list of them all (`calls::kAll`) come from this one table.
#include <array>
#include <string>

#include "client/remote_call.h"
#include "core/vec.h"

// clang-format off
#define KOP_AVATAR_CALLS(X)                                   \
  /* PlayerAnimatorNet */                                     \
  X(RevertAnimController)                                     \
  /* PlayerControllerNet */                                   \
  X(ChangePlayerDesign, int)                                  \
  X(ChangePlayerSpecialDesign, int)                           \
  X(SetPlayerPosition, Vec3)                                  \
  X(PlayerFall, float)                                        \
  X(ChangeSideRole, std::string)                              \
  X(HostKickPlayer)                                           \
  X(RemoveAdditionalPlayer)                                   \
  X(BlindByFlashbang)                                         \
  X(StunnedByCat, float, Vec3)                                \
  /* ItemSlot, AvatarDisguise (the look calls travel buffered) */ \
  X(EnableUndercover)                                         \
  X(DisableUndercover)                                        \
  X(ItemPropUndercover, float)                                \
  X(ChangeToProps, int)                                       \
  X(PropsToNormal)                                            \
  X(ItemCharInvisible, float)                                 \
  X(EnableInvisible)                                          \
  X(DisableInvisible)                                         \
  X(ItemCaughtImmune, float)                                  \
  X(EnableInvulnerable, std::string)                          \
  X(DisableInvulnerable, std::string)                         \
  /* Thrown and dropped objects */                            \
  X(SetThrowable, float, int)                                 \
  X(SteppedOnBanana, int)                                     \
  X(DestroyMe)                                                \
  X(flickerRed)                                               \
  X(ChangeToIdle)                                             \
  X(Exploding)                                                \
  /* PlayerStatisticNet */                                    \
  X(AddKupang, int)                                           \
  X(ExplodeKupang)                                            \
  X(SetRank, int)                                             \
  X(AchievementOutstandingOfficerShared, int)                 \
  X(AchievementUndercover)                                    \
  X(AchievementRedHanded)                                     \
  X(AchievementMoreKeshForMe)                                 \
  X(AchievementInmatesForLifeShared, int)                     \
  X(AchievementCatchMeIfYouCan)                               \
  X(AchievementTeamWinning)                                   \
  X(AchievementCaughtRobber, int)                             \
  X(AddReleasedCount, int)                                    \
  X(AddSharpshooterCount, int)                                \
  X(AddSlipHereSlipThereCount, int)                           \
  /* PlayerRankNet */                                         \
  X(PromoteRank)                                              \
  /* RobberNet */                                             \
  X(CaughtRobber)                                             \
  X(ChangeTextColor, bool)                                    \
  X(SetInPrison)                                              \
  X(ResetInPrison)                                            \
  X(SetAsUncaught)                                            \
  X(RobberReleased, std::string, std::string, Vec3)           \
  X(ShowButtonThrow)                                          \
  X(HideButtonThrow)                                          \
  X(ShowMoneyBag)                                             \
  X(HideMoneyBag)                                             \
  /* PlayerCollisionNet */                                    \
  X(EnterEscapeMode, Vec3, std::string, int)                  \
  X(ExitEscapeMode)                                           \
  X(InvulnerableEffect, float)                                \
  X(HideReleaseBar)                                           \
  /* AvatarPets (the pet calls, on the avatar's view) */      \
  X(SpawnPet01)                                               \
  X(SpawnPet02)                                               \
  X(DisablePet)                                               \
  X(UpdatePetIndex, int)                                      \
  X(ChangePetAnim, int, bool)                                 \
  X(ChangeFlyPet, bool)                                       \
  X(AssignController, int)                                    \
  X(SwitchAnimController, int)                                \
  X(AnimationSlideFix)                                        \
  X(ResetPosition)                                            \
  /* MoneyBag */                                              \
  X(DestroyMoneyBag)                                          \
  X(SetThrown, int)                                           \
  X(CatchMoneyBag, int)
// clang-format on

namespace kop::avatar::calls {

// Each row becomes one use of the macro passed in: X(StunnedByCat, float, Vec3) turns into
// KOP_DECLARE_REMOTE_CALL(StunnedByCat, float, Vec3), and X(DestroyMe) passes the name alone, so
// that macro has to accept a varying number of arguments. The rows hold no separators, so each
// expansion must end its own declaration here and bring its own comma in the array below. The
// array's length is deduced from the rows. Inside the table, notes must be block comments, because
// the backslashes join all rows into one line and a line comment would swallow the rest.
KOP_AVATAR_CALLS(KOP_DECLARE_REMOTE_CALL)

inline constexpr std::array kAll = {KOP_AVATAR_CALLS(KOP_REMOTE_CALL_INFO)};

}  // namespace kop::avatar::calls
