#pragma once
// VoiceChatManager: the game's voice actions over a VoiceChat, with the two local preferences they keep.
// "VoiceMuteSelf" ("true"/"false"; missing means muted) and "VoiceHearing" ("true"/"false"; missing means
// off). The avatar's buttons and set-up and the lobby slot's mute call these; they never touch the
// service's devices themselves.
//
// Hearing is one switch on the service (it silences everyone, also whoever joins later), kept apart from
// the per-player mutes of the lobby slots, so switching hearing back on does not undo a slot's mute.
#include <memory>
#include <string>

#include "platform/voice.h"
#include "ui/preference_access.h"

namespace spdlog {
class logger;
}

namespace kop::comms {

// What the preferences ask for, with the absent-key meanings.
bool prefersMutedMicrophone(const ui::IPreferences& prefs);  // SetupVoice: missing or "true"
bool prefersHearing(const ui::IPreferences& prefs);          // SetupHearing: only "true"

class VoiceChatManager {
 public:
  VoiceChatManager(platform::VoiceChat& voice, ui::IPreferences& prefs, std::shared_ptr<spdlog::logger> logger);

  void MuteSelfOn();
  void MuteSelfOff();
  void HearingAllOn();
  void HearingAllOff();
  // The lobby slot's mute: by the nickname the slot shows. False (logged) when that player is not in the
  // channel's audio, so the slot keeps its flag unchanged.
  bool MuteOther(const std::string& usernameToMute);
  bool UnmuteOther(const std::string& usernameToMute);
  // Applies both preferences to the service: what SetupVoice and SetupHearing do, without the buttons.
  void ApplyPreferences();

  platform::VoiceChat& voice() { return voice_; }

 private:
  bool setOther(const std::string& name, bool muted);
  platform::VoiceChat& voice_;
  ui::IPreferences& prefs_;
  std::shared_ptr<spdlog::logger> log_;
};

}  // namespace kop::comms
