#pragma once
// The voice chat service as the game uses it: logging in under the nickname, leaving the room's channel, and
// muting or unmuting another participant (addressed by the nickname the lobby slot shows).
// Each client context holds one (ClientContextDef::voice); `NullVoiceService` is the default.
#include <string>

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

// No voice service: signs in at once and otherwise does nothing, so the lobby and the loading overlay
// run as with one. Used until a real voice service is wired, and by headless clients.
class NullVoiceService final : public VoiceChat {
 public:
  bool isLoggedIn() const override { return loggedIn_; }
  void login(const std::string& nickname) override { loggedIn_ = !nickname.empty(); }
  void leaveChannel() override {}
  void muteParticipant(const std::string&) override {}
  void unmuteParticipant(const std::string&) override {}

 private:
  bool loggedIn_ = false;
};

}  // namespace kop::platform
