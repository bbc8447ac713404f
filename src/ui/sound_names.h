#pragma once
// Names of the sounds the client plays; each exists in the effects list or the music playlist
// (content/catalogs/sound_effects.json, music_playlist.json).
#include <array>
#include <string_view>

namespace kop::ui::sounds {

// Music.
inline constexpr std::string_view kMainTheme = "PS_BGM_MainTheme";
inline constexpr std::string_view kLobbySong = "PS_BGM_LobbySong";

// Buttons and pop-ups.
inline constexpr std::string_view kButtonClick = "PS_UI_Button_Click";
inline constexpr std::string_view kPopupValid = "PS_UI_Popup_Valid";
inline constexpr std::string_view kPopupInvalid = "PS_UI_Popup_Invalid";
inline constexpr std::string_view kReward = "PS_UI_Reward";

// Match flow and result.
inline constexpr std::string_view kCountdown = "PS_UI_Countdown";
inline constexpr std::string_view kStartGame = "PS_UI_StartGame";
inline constexpr std::string_view kNotifyHostStart = "Placeholder_NotifyHostStart";
inline constexpr std::string_view kRedirectCountdown = "Placeholder_RedirectCountdown";
inline constexpr std::string_view kEndscreen = "PS_UI_Endscreen_v1";
inline constexpr std::string_view kYouWon = "PS_UI_YouWon";
inline constexpr std::string_view kYouLose = "PS_UI_YouLose";

// Avatar and throwables.
inline constexpr std::string_view kDash = "PS_UI_Dash";
inline constexpr std::string_view kBananaSlipped = "PS_UI_BananaSlipped";
inline constexpr std::string_view kStuckInMud = "PS_UI_StuckInMud";
inline constexpr std::string_view kThrowObject = "PS_UI_ThrowObject";
inline constexpr std::string_view kBodyHit = "PS_UI_BodyHit";
inline constexpr std::string_view kFlashbang = "PS_Flashbang";

// Capture and release.
inline constexpr std::string_view kCaught = "PS_UI_Caught";
inline constexpr std::string_view kLockpick = "PS_Lockpick";

// Power-ups.
inline constexpr std::string_view kInvisible = "PS_UI_Invisible";
inline constexpr std::string_view kUndercover = "PS_UI_Undercover";
inline constexpr std::string_view kJutsu = "PS_UI_Jutsu";
inline constexpr std::string_view kRadar = "PS_UI_Radar";
inline constexpr std::string_view kHologramOpen = "PS_UI_HologramOpen";

// Kupang, rank, emotes, blackboard.
inline constexpr std::string_view kKupangPickup = "PS_KupangPickup";
inline constexpr std::string_view kKupangBurst = "PS_KupangBurst";
inline constexpr std::string_view kLevelUp = "PS_UI_LevelUp";
inline constexpr std::string_view kChatEmote = "PS_UI_Chat_emote";
inline constexpr std::string_view kBoardWrite = "PS_UI_board_write";
inline constexpr std::string_view kBoardErase = "PS_UI_board_erase";

inline constexpr std::array kAllMusic = {kMainTheme, kLobbySong};
inline constexpr std::array kAllEffects = {
    kButtonClick,     kPopupValid,        kPopupInvalid, kReward,    kCountdown,  kStartGame,
    kNotifyHostStart, kRedirectCountdown, kEndscreen,    kYouWon,    kYouLose,    kDash,
    kBananaSlipped,   kStuckInMud,        kThrowObject,  kBodyHit,   kFlashbang,  kCaught,
    kLockpick,        kInvisible,         kUndercover,   kJutsu,     kRadar,      kHologramOpen,
    kKupangPickup,    kKupangBurst,       kLevelUp,      kChatEmote, kBoardWrite, kBoardErase};

}  // namespace kop::ui::sounds
