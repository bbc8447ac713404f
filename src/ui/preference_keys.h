#pragma once
// Every key the client keeps in the local preferences, with its type and the value an absent key
// reads as. Code names keys only through these constants, so no key is spelt twice; the store
// itself (get, set, save) belongs to the engine. `kAllPrefKeys` lists them all, e.g. for a
// snapshot of the stored values.
//
//   prefs.getString(prefs::kAloneBug)   // PrefKey converts to its key text
#include <array>
#include <string_view>

namespace kop::ui::prefs {

enum class PrefType { String, Int, Float };

struct PrefKey {
  std::string_view key;
  PrefType type;
  std::string_view defaultString;  // for String keys
  int defaultInt;                  // for Int keys
  float defaultFloat;              // for Float keys

  constexpr operator std::string_view() const { return key; }
};

// Values some keys hold. "Yes", "true" and "True" are distinct and compared exactly.
inline constexpr std::string_view kYes = "Yes";
inline constexpr std::string_view kTrueLower = "true";
inline constexpr std::string_view kTrueCapital = "True";
inline constexpr std::string_view kFalseLower = "false";

// "Yes" when the client left because it saw only its own avatar
inline constexpr PrefKey kAloneBug{"AloneBug", PrefType::String, "", 0, 0.0f};
// best region code reported by the networking service
inline constexpr PrefKey kBestRegionCode{"BestRegionCode", PrefType::String, "", 0, 0.0f};
// birth date as entered
inline constexpr PrefKey kBirthday{"Birthday", PrefType::String, "", 0, 0.0f};
// "Yes" or absent
inline constexpr PrefKey kCanSpawnGoldenBox{"CanSpawnGoldenBox", PrefType::String, "", 0, 0.0f};
// "true" or "false"
inline constexpr PrefKey kCristmasEvent{"CristmasEvent", PrefType::String, "", 0, 0.0f};
// team of the local avatar in the current match
inline constexpr PrefKey kCurrentTeam{"CurrentTeam", PrefType::String, "", 0, 0.0f};
// "true" from the automatic start, emptied at each slot refresh, deleted on scene entry
inline constexpr PrefKey kDisableButton{"DisableButton", PrefType::String, "", 0, 0.0f};
// effects factor, default 0.75
inline constexpr PrefKey kEffectsVolume{"EffectsVolume", PrefType::Float, "", 0, 0.75f};
// 1 = Halloween event on
inline constexpr PrefKey kEventHolloween{"EventHolloween", PrefType::Int, "", 0, 0.0f};
// gender as chosen
inline constexpr PrefKey kGender{"Gender", PrefType::String, "", 0, 0.0f};
// a non-empty value would announce that the host left; no step stores one
inline constexpr PrefKey kHostLeaveRoom{"HostLeaveRoom", PrefType::String, "", 0, 0.0f};
// "Yes" when the player was removed for idling
inline constexpr PrefKey kIdleTooLong{"IdleTooLong", PrefType::String, "", 0, 0.0f};
// 1 while the kupang boost is active
inline constexpr PrefKey kInBoostMode{"InBoostMode", PrefType::Int, "", 0, 0.0f};
// "Yes" after being kicked by the host
inline constexpr PrefKey kIsBanned{"IsBanned", PrefType::String, "", 0, 0.0f};
// time of the last boost, as ticks
inline constexpr PrefKey kLastBoostOpen{"LastBoostOpen", PrefType::String, "", 0, 0.0f};
// code of the last chosen character
inline constexpr PrefKey kLastSelectBtnCode{"LastSelectBtnCode", PrefType::String, "", 0, 0.0f};
// index of the last chosen character (reset to 0 for a guest at spawn)
inline constexpr PrefKey kLastSelectBtnIndex{"LastSelectBtnIndex", PrefType::Int, "", 0, 0.0f};
// category of the last chosen character
inline constexpr PrefKey kLastSelectCategory{"LastSelectCategory", PrefType::String, "", 0, 0.0f};
// whether the last choice was a special character (deleted for a guest at spawn)
inline constexpr PrefKey kLastSelectIsSpecial{"LastSelectIsSpecial", PrefType::String, "", 0, 0.0f};
// code of the last chosen pet
inline constexpr PrefKey kLastSelectPetBtnCode{"LastSelectPetBtnCode", PrefType::String, "", 0, 0.0f};
// index of the last chosen pet
inline constexpr PrefKey kLastSelectPetBtnIndex{"LastSelectPetBtnIndex", PrefType::Int, "", 0, 0.0f};
// category of the last chosen pet
inline constexpr PrefKey kLastSelectPetCategory{"LastSelectPetCategory", PrefType::String, "", 0, 0.0f};
// music factor, default 0.75
inline constexpr PrefKey kMusicVolume{"MusicVolume", PrefType::Float, "", 0, 0.75f};
// 1 = sound on, 0 = muted
inline constexpr PrefKey kMute{"Mute", PrefType::Int, "", 0, 0.0f};
// chosen portrait code, default "P01"
inline constexpr PrefKey kPortraitID{"PortraitID", PrefType::String, "P01", 0, 0.0f};
// chosen portrait index, default 0
inline constexpr PrefKey kPortraitIndex{"PortraitIndex", PrefType::Int, "", 0, 0.0f};
// effects level 0 to 1
inline constexpr PrefKey kSFXVol{"SFXVol", PrefType::Float, "", 0, 0.0f};
// music level 0 to 1
inline constexpr PrefKey kBGMVol{"BGMVol", PrefType::Float, "", 0, 0.0f};
// region code of the last connection
inline constexpr PrefKey kSelectedRegion{"SelectedRegion", PrefType::String, "", 0, 0.0f};
// "True" from the first main-menu showing of a run until the client quits
inline constexpr PrefKey kSession{"Session", PrefType::String, "", 0, 0.0f};
// upper-case display name from the name form; a guest's name
inline constexpr PrefKey kUsername{"Username", PrefType::String, "", 0, 0.0f};
// 1 = vibration on
inline constexpr PrefKey kVibrate{"Vibrate", PrefType::Int, "", 0, 0.0f};
// "true" or "false": hear other players; missing means off
inline constexpr PrefKey kVoiceHearing{"VoiceHearing", PrefType::String, "", 0, 0.0f};
// "true" or "false": own microphone muted; missing means muted
inline constexpr PrefKey kVoiceMuteSelf{"VoiceMuteSelf", PrefType::String, "", 0, 0.0f};
// language code, "jp" selects the special font
inline constexpr PrefKey kLanguage{"_language", PrefType::String, "", 0, 0.0f};
// position in the language picker, default 0
inline constexpr PrefKey kLanguageIndex{"_language_index", PrefType::Int, "", 0, 0.0f};
// e-mail of the signed-in account
inline constexpr PrefKey kEmail{"email", PrefType::String, "", 0, 0.0f};
// "true" after a successful sign-in
inline constexpr PrefKey kHasLogin{"hasLogin", PrefType::String, "", 0, 0.0f};
// sign-in platform: "Email", "Guest", "Google", "Facebook", "Apple"
inline constexpr PrefKey kPlatform{"platform", PrefType::String, "", 0, 0.0f};
// user id of the signed-in account
inline constexpr PrefKey kUserId{"userid", PrefType::String, "", 0, 0.0f};

inline constexpr std::array kAllPrefKeys = {kAloneBug,
                                            kBestRegionCode,
                                            kBirthday,
                                            kCanSpawnGoldenBox,
                                            kCristmasEvent,
                                            kCurrentTeam,
                                            kDisableButton,
                                            kEffectsVolume,
                                            kEventHolloween,
                                            kGender,
                                            kHostLeaveRoom,
                                            kIdleTooLong,
                                            kInBoostMode,
                                            kIsBanned,
                                            kLastBoostOpen,
                                            kLastSelectBtnCode,
                                            kLastSelectBtnIndex,
                                            kLastSelectCategory,
                                            kLastSelectIsSpecial,
                                            kLastSelectPetBtnCode,
                                            kLastSelectPetBtnIndex,
                                            kLastSelectPetCategory,
                                            kMusicVolume,
                                            kMute,
                                            kPortraitID,
                                            kPortraitIndex,
                                            kSFXVol,
                                            kBGMVol,
                                            kSelectedRegion,
                                            kSession,
                                            kUsername,
                                            kVibrate,
                                            kVoiceHearing,
                                            kVoiceMuteSelf,
                                            kLanguage,
                                            kLanguageIndex,
                                            kEmail,
                                            kHasLogin,
                                            kPlatform,
                                            kUserId};

// The registry entry of `key`, or null for a key that is not in the registry.
constexpr const PrefKey* findPrefKey(std::string_view key) {
  for (const PrefKey& k : kAllPrefKeys)
    if (k.key == key) return &k;
  return nullptr;
}

}  // namespace kop::ui::prefs
