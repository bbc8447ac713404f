#pragma once
// A voice service that signs in at once and keeps every call, so tests can check what the game asked.
#include <string>
#include <vector>

#include "platform/voice.h"

namespace kop::test {

class RecordingVoiceChat final : public platform::VoiceChat {
 public:
  bool isLoggedIn() const override { return !loggedInAs.empty(); }
  void login(const std::string& nickname) override {
    loggedInAs = nickname;
    calls.push_back("login " + nickname);
  }
  void leaveChannel() override { calls.push_back("leave"); }
  void muteParticipant(const std::string& nickname) override { setMuted(nickname, true); }
  void unmuteParticipant(const std::string& nickname) override { setMuted(nickname, false); }
  std::vector<platform::VoiceParticipant> participants() const override { return present; }

  // In the channel's audio under `nickname` (what a lobby slot's mute needs).
  void addParticipant(const std::string& nickname) { present.push_back({nickname, false, true, false}); }

  std::string loggedInAs;
  std::vector<platform::VoiceParticipant> present;
  std::vector<std::string> calls;  // "login NAME", "leave", "mute NAME", "unmute NAME"

 private:
  void setMuted(const std::string& nickname, bool muted) {
    calls.push_back((muted ? "mute " : "unmute ") + nickname);
    for (auto& p : present)
      if (p.name == nickname) p.locallyMuted = muted;
  }
};

}  // namespace kop::test
