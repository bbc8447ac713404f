#pragma once
// The voice chat service as the game uses it: signing in under the nickname, joining the room's channel
// (named by the room code) and leaving it, the microphone's mute, hearing the others or not, and muting or
// unmuting another participant locally (addressed by the nickname the lobby slot shows).
// Each client context holds one (ClientContextDef::voice); `NullVoiceService` is the default.
//
// States and callbacks: sign-in goes signed out -> signing in -> signed in; the channel goes none ->
// connecting -> connected -> disconnected (refused, lost or left). Every change is reported to the
// registered VoiceEvents from service(), on the caller's thread.
//
// The audio devices are separate seams (VoiceCapture, VoicePlayback) so game logic never touches a sound
// library: the graphical client injects SDL devices, headless clients the null ones below, tests their own.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kop::platform {

enum class VoiceLoginState : uint8_t { SignedOut, SigningIn, SignedIn };
enum class VoiceChannelState : uint8_t { None, Connecting, Connected, Disconnected };

struct VoiceParticipant {
  std::string name;  // the nickname the player's slot shows
  bool isSelf = false;
  bool inAudio = false;       // connected to the channel's audio
  bool locallyMuted = false;  // this client does not play it
};

class VoiceEvents {
 public:
  virtual ~VoiceEvents() = default;
  virtual void onLoginStateChanged(VoiceLoginState /*state*/, const std::string& /*name*/) {}
  // `channel` is the room code; `reason` says why a channel was disconnected (empty when left).
  virtual void onChannelStateChanged(VoiceChannelState /*state*/, const std::string& /*channel*/,
                                     const std::string& /*reason*/) {}
  virtual void onParticipantAdded(const VoiceParticipant& /*participant*/) {}
  virtual void onParticipantRemoved(const VoiceParticipant& /*participant*/) {}
  virtual void onParticipantUpdated(const VoiceParticipant& /*participant*/) {}
  // Someone's speech started or stopped reaching this client (drives a slot's talking icon).
  virtual void onTalking(const std::string& /*name*/, bool /*isTalking*/) {}
};

class VoiceChat {
 public:
  virtual ~VoiceChat() = default;
  virtual bool isLoggedIn() const = 0;
  // False for a client built without voice (NullVoiceService): callers skip their voice steps, which is no
  // failure, rather than ask for a channel nobody can give.
  virtual bool isAvailable() const { return true; }
  // A sign-in has been started and has not completed yet.
  virtual bool isLoggingIn() const { return false; }
  virtual void login(const std::string& nickname) = 0;
  // Joins the voice channel of the room the client is in, `roomCode`; false when it cannot start (not
  // signed in, not in that room, no voice service).
  virtual bool joinChannel(const std::string& /*roomCode*/) { return false; }
  virtual void leaveChannel() = 0;
  virtual VoiceChannelState channelState() const { return VoiceChannelState::None; }
  bool inChannel() const { return channelState() == VoiceChannelState::Connected; }
  // The channel's other participants and oneself, while connected.
  virtual std::vector<VoiceParticipant> participants() const { return {}; }
  // Local mute of every participant shown under `nickname`; one not in audio is left alone.
  virtual void muteParticipant(const std::string& nickname) = 0;
  virtual void unmuteParticipant(const std::string& nickname) = 0;
  // The microphone: while muted nothing is sent. Starts muted.
  virtual bool isInputMuted() const { return true; }
  virtual void setInputMuted(bool /*muted*/) {}
  // Hearing the others at all: while off nothing is played, whoever joins. Starts off.
  virtual bool isHearing() const { return false; }
  virtual void setHearing(bool /*on*/) {}
  virtual void addEvents(VoiceEvents* /*events*/) {}
  virtual void removeEvents(VoiceEvents* /*events*/) {}
  // Pumps the service: network, capture, playback and callbacks. `now` in seconds of the caller's clock.
  virtual void service(double /*now*/) {}
};

// No voice service: signs in at once and otherwise does nothing, so the lobby and the loading overlay
// run as with one. Used by clients without a voice relay.
class NullVoiceService final : public VoiceChat {
 public:
  bool isAvailable() const override { return false; }
  bool isLoggedIn() const override { return loggedIn_; }
  void login(const std::string& nickname) override { loggedIn_ = !nickname.empty(); }
  void leaveChannel() override {}
  void muteParticipant(const std::string&) override {}
  void unmuteParticipant(const std::string&) override {}

 private:
  bool loggedIn_ = false;
};

// Voice audio: mono 16-bit at 16 kHz, in 20 ms frames.
inline constexpr int kVoiceSampleRate = 16000;
inline constexpr int kVoiceFrameSamples = kVoiceSampleRate / 50;

// The microphone. Fills one frame when a whole one has been recorded; false when none is ready yet.
class VoiceCapture {
 public:
  virtual ~VoiceCapture() = default;
  virtual bool read(std::span<int16_t> frame) = 0;
  // Recording is wanted (the microphone is live and a channel is joined); a device may stop meanwhile.
  virtual void setActive(bool /*active*/) {}
};

// The loudspeaker: one decoded frame of one speaker; the device mixes the speakers.
class VoicePlayback {
 public:
  virtual ~VoicePlayback() = default;
  virtual void play(const std::string& speaker, std::span<const int16_t> frame) = 0;
};

class NullVoiceCapture final : public VoiceCapture {
 public:
  bool read(std::span<int16_t>) override { return false; }
};

class NullVoicePlayback final : public VoicePlayback {
 public:
  void play(const std::string&, std::span<const int16_t>) override {}
};

}  // namespace kop::platform
