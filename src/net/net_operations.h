#pragma once
// The operations the net folder's components (the main menu, notices) register: one line per "Controller.Operation".
// The constants (`ops::kMenuManagerCreateRoom`...) and the list of them all (`ops::kAll`) come from this table.
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_NET_OPERATIONS(X) \
  /* the screens' navigation, for layouts without the graphical front end's own */   \
  X(UI, Show)                                                                        \
  X(UI, Hide)                                                                        \
  X(UI, Switch)                                                                      \
  /* MenuManager */                                                                  \
  X(MenuManager, SetUsername)                                                        \
  X(MenuManager, SetPlayerAmount)                                                    \
  X(MenuManager, SetMap)                                                             \
  X(MenuManager, CreateRoom)                                                         \
  X(MenuManager, JoinCustomRoom)                                                     \
  X(MenuManager, QuickJoin)                                                          \
  X(MenuManager, PasteCode)                                                          \
  X(MenuManager, OpenFeedback)                                                       \
  X(MenuManager, Quit)                                                               \
  X(TutorialSlide, Open)                                                             \
  X(TutorialSlide, Next)                                                             \
  X(TutorialSlide, Previous)                                                         \
  X(TutorialSlide, Close)                                                            \
  /* Notifications */                                                                \
  X(Notifications, CloseBox)
// clang-format on

namespace kop::net::ops {

KOP_NET_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kAll = {KOP_NET_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::net::ops
