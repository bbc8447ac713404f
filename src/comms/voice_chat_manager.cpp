/*
 * Turns the player's voice switches into calls on the voice service and remembers two of them. The
 * microphone and hearing actions change the service first and then store "true" or "false";
 * ApplyPreferences goes the other way, reading the stored text and running the same actions. Mutes
 * of other players go through the service's participant list and are not stored.
 */
#include "comms/voice_chat_manager.h"

#include <spdlog/spdlog.h>

#include "ui/preference_keys.h"

namespace kop::comms {

bool prefersMutedMicrophone(const ui::IPreferences& prefs) {
  // Stored text other than "true" counts as unmuted; only a missing key falls back to muted.
  return !prefs.hasKey(ui::prefs::kVoiceMuteSelf.key) || prefs.getString(ui::prefs::kVoiceMuteSelf.key) == "true";
}

bool prefersHearing(const ui::IPreferences& prefs) {
  return prefs.hasKey(ui::prefs::kVoiceHearing.key) && prefs.getString(ui::prefs::kVoiceHearing.key) == "true";
}

VoiceChatManager::VoiceChatManager(platform::VoiceChat& voice, ui::IPreferences& prefs,
                                   std::shared_ptr<spdlog::logger> logger)
    : voice_(voice), prefs_(prefs), log_(logger ? std::move(logger) : spdlog::default_logger()) {}

// Muting an already muted microphone writes nothing, so a first run keeps "VoiceMuteSelf" absent.
void VoiceChatManager::MuteSelfOn() {
  if (voice_.isInputMuted()) return;
  voice_.setInputMuted(true);
  prefs_.setString(ui::prefs::kVoiceMuteSelf.key, "true");
}

void VoiceChatManager::MuteSelfOff() {
  if (!voice_.isInputMuted()) return;
  voice_.setInputMuted(false);
  prefs_.setString(ui::prefs::kVoiceMuteSelf.key, "false");
}

void VoiceChatManager::HearingAllOn() {
  // Unlike the microphone actions this has no early return, so the key is written even when
  // nothing changes.
  voice_.setHearing(true);
  prefs_.setString(ui::prefs::kVoiceHearing.key, "true");
}

void VoiceChatManager::HearingAllOff() {
  voice_.setHearing(false);
  prefs_.setString(ui::prefs::kVoiceHearing.key, "false");
}

bool VoiceChatManager::setOther(const std::string& name, bool muted) {
  for (const auto& p : voice_.participants()) {
    // The player's own entry is passed over, so a slot can't mute its owner this way.
    if (p.isSelf || !p.inAudio || p.name != name) continue;
    // Already in the wanted state counts as success, without a service call or a log line.
    if (p.locallyMuted == muted) return true;
    if (muted)
      voice_.muteParticipant(name);
    else
      voice_.unmuteParticipant(name);
    log_->info("{} {}", muted ? "Done muting" : "Done unmuting", name);
    return true;
  }
  log_->info("{} {}", muted ? "Failed to mute" : "Failed to unmute", name);
  return false;
}

bool VoiceChatManager::MuteOther(const std::string& usernameToMute) { return setOther(usernameToMute, true); }
bool VoiceChatManager::UnmuteOther(const std::string& usernameToMute) { return setOther(usernameToMute, false); }

// With neither key stored this gives hearing off and a muted microphone.
void VoiceChatManager::ApplyPreferences() {
  if (prefersHearing(prefs_))
    HearingAllOn();
  else
    HearingAllOff();
  if (prefersMutedMicrophone(prefs_))
    MuteSelfOn();
  else
    MuteSelfOff();
}

}  // namespace kop::comms
