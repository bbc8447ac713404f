#pragma once
// The sounds the client's code plays, declared once: music (M) is in the playlist, effects (E) in the effects
// list (content/catalogs/music_playlist.json, sound_effects.json); the names test checks both. A `SoundName`
// can only be made here, so code plays nothing that is not declared:
//
//   audio.PlaySound(Sounds::kButtonClick);
//   audio.PlayMusic2(Sounds::kMainTheme, true);
#include <array>
#include <string_view>

// clang-format off
#define KOP_SOUNDS(M, E) \
  /* Music */                                              \
  M(kMainTheme, "PS_BGM_MainTheme")                        \
  M(kLobbySong, "PS_BGM_LobbySong")                        \
  /* Buttons and pop-ups */                                \
  E(kButtonClick, "PS_UI_Button_Click")                    \
  E(kPopupValid, "PS_UI_Popup_Valid")                      \
  E(kPopupInvalid, "PS_UI_Popup_Invalid")                  \
  E(kReward, "PS_UI_Reward")                               \
  /* Match flow and result */                              \
  E(kCountdown, "PS_UI_Countdown")                         \
  E(kStartGame, "PS_UI_StartGame")                         \
  E(kNotifyHostStart, "Placeholder_NotifyHostStart")       \
  E(kRedirectCountdown, "Placeholder_RedirectCountdown")   \
  E(kEndscreen, "PS_UI_Endscreen_v1")                      \
  E(kYouWon, "PS_UI_YouWon")                               \
  E(kYouLose, "PS_UI_YouLose")                             \
  /* Avatar and throwables */                              \
  E(kDash, "PS_UI_Dash")                                   \
  E(kBananaSlipped, "PS_UI_BananaSlipped")                 \
  E(kStuckInMud, "PS_UI_StuckInMud")                       \
  E(kThrowObject, "PS_UI_ThrowObject")                     \
  E(kBodyHit, "PS_UI_BodyHit")                             \
  E(kFlashbang, "PS_Flashbang")                            \
  /* Capture and release */                                \
  E(kCaught, "PS_UI_Caught")                               \
  E(kLockpick, "PS_Lockpick")                              \
  /* Power-ups */                                          \
  E(kInvisible, "PS_UI_Invisible")                         \
  E(kUndercover, "PS_UI_Undercover")                       \
  E(kJutsu, "PS_UI_Jutsu")                                 \
  E(kRadar, "PS_UI_Radar")                                 \
  E(kHologramOpen, "PS_UI_HologramOpen")                   \
  /* Kupang, rank, emotes, blackboard */                   \
  E(kKupangPickup, "PS_KupangPickup")                      \
  E(kKupangBurst, "PS_KupangBurst")                        \
  E(kLevelUp, "PS_UI_LevelUp")                             \
  E(kChatEmote, "PS_UI_Chat_emote")                        \
  E(kBoardWrite, "PS_UI_board_write")                      \
  E(kBoardErase, "PS_UI_board_erase")                     \
  /* Per-object triggers (the avatar's run) */             \
  E(kFootstep01, "PS_Footstep_01")                         \
  E(kFootstep02, "PS_Footstep_02")
// clang-format on

namespace kop::ui {

class SoundName {
 public:
  constexpr std::string_view text() const { return name_; }
  friend constexpr bool operator==(SoundName a, SoundName b) { return a.name_ == b.name_; }

 private:
  friend struct Sounds;
  constexpr explicit SoundName(std::string_view name) : name_(name) {}
  std::string_view name_;
};

struct Sounds {
#define KOP_SOUND_CONSTANT(Id, Name) static constexpr SoundName Id{Name};
#define KOP_SOUND_ENTRY(Id, Name) Id,
#define KOP_SOUND_NONE(Id, Name)
  KOP_SOUNDS(KOP_SOUND_CONSTANT, KOP_SOUND_CONSTANT)
  static constexpr std::array kAllMusic = {KOP_SOUNDS(KOP_SOUND_ENTRY, KOP_SOUND_NONE)};
  static constexpr std::array kAllEffects = {KOP_SOUNDS(KOP_SOUND_NONE, KOP_SOUND_ENTRY)};
#undef KOP_SOUND_CONSTANT
#undef KOP_SOUND_ENTRY
#undef KOP_SOUND_NONE
};

}  // namespace kop::ui
