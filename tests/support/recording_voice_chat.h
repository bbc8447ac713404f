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
  void muteParticipant(const std::string& nickname) override { calls.push_back("mute " + nickname); }
  void unmuteParticipant(const std::string& nickname) override { calls.push_back("unmute " + nickname); }

  std::string loggedInAs;
  std::vector<std::string> calls;  // "login NAME", "leave", "mute NAME", "unmute NAME"
};

}  // namespace kop::test
