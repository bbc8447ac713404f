#pragma once
// The remote calls the match controller (GameManager, on the map scene's view) receives: one line per call,
// its name and argument types. The constants (`calls::kSpawnMoneybag`...) and the list of them all
// (`calls::kAll`) come from this one table.
#include <array>
#include <string>

#include "client/remote_call.h"

// clang-format off
#define KOP_MATCH_CALLS(X)                                    \
  /* entering and restarting */                               \
  X(NotifyPlayerEnter, std::string)                           \
  X(RestartGame)                                              \
  /* the lobby */                                             \
  X(NotifyPlayerLeft, std::string)                            \
  X(NotifyNewHost, std::string)                               \
  X(NotifyCaughtRobber, std::string, std::string)             \
  X(NotifyReleaseRobber, std::string, std::string)            \
  X(NotifyEscapeByLockpick, std::string)                      \
  X(NotifyMoneybagTaken, std::string)                         \
  X(SetAutoTimerON)                                           \
  X(SetAutoTimerOFF)                                          \
  X(HostStartOrCancel)                                        \
  X(HostStartOrCancelRPC)                                     \
  X(AvatarPopupQuickchat, std::string, int, std::string)      \
  /* the match */                                             \
  X(SpawnMoneybag)                                            \
  X(StopMoneybagCount)                                        \
  X(StartMoneybagCount)                                       \
  X(ResetMoneybagTaken)                                       \
  X(CheckCaughtCount)                                         \
  X(RedirectToLobby)                                          \
  X(ConfirmMatchEnd, bool, bool)                              \
  /* a player back from a lost connection */                  \
  X(RequestMatchState)                                        \
  X(ResumeMatch, std::string)                                 \
  /* ItemBox */                                               \
  X(TakeItemBox, int)
// clang-format on

namespace kop::match::calls {

KOP_MATCH_CALLS(KOP_DECLARE_REMOTE_CALL)

inline constexpr std::array kAll = {KOP_MATCH_CALLS(KOP_REMOTE_CALL_INFO)};

}  // namespace kop::match::calls
