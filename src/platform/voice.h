#pragma once
// The voice chat service as the game uses it: logging in under the nickname, leaving the room's channel, and
// muting or unmuting another participant (addressed by the nickname the lobby slot shows).
// `RecordingVoiceChat` is the stand-in used until a voice service is wired: it signs in at once and keeps
// every call so the callers can be checked.
#include <string>
#include <vector>

namespace kop::platform {

class VoiceChat {
 public:
  virtual ~VoiceChat() = default;
  virtual bool isLoggedIn() const = 0;
  // A sign-in has been started and has not completed yet.
  virtual bool isLoggingIn() const { return false; }
  virtual void login(const std::string& nickname) = 0;
  virtual void leaveChannel() = 0;
  virtual void muteParticipant(const std::string& nickname) = 0;
  virtual void unmuteParticipant(const std::string& nickname) = 0;
};

class RecordingVoiceChat : public VoiceChat {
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

}  // namespace kop::platform
