#pragma once
// VoiceService: the client's voice chat over the server's voice relay (platform/voice.h's VoiceChat).
//
// Joining a room's channel: the room service is asked for an access token (Network::requestVoiceToken);
// its grant names the relay's port, and the service connects there and presents the token. The client
// holds no signing key: identity and channel come from the room service. The sign-in itself needs no
// exchange (the room connection already knows the player) and completes on the next service() call.
//
// Audio: captured frames are Opus-encoded and sent while the microphone is live and the channel is
// connected. The relay sends a listener's frames in batches, one datagram a relay tick. Received frames pass the local
// mutes (hearing off, a participant muted from its slot) before they reach a jitter buffer and the decoder; every 20 ms
// of the caller's clock each speaker's buffer gives one frame to the playback device. Leaving the room (or losing the
// room connection) leaves the channel.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "comms/jitter_buffer.h"
#include "comms/opus_codec.h"
#include "net/service/transport.h"
#include "platform/network.h"
#include "platform/voice.h"

namespace spdlog {
class logger;
}

namespace kop::comms {

struct VoiceServiceDef {
  net::Network* network = nullptr;  // the room connection that grants tokens; must outlive the service
  // Opens a connection to the voice relay on `port` of the room server's host.
  std::function<std::unique_ptr<net::ClientTransport>(int port)> connectRelay;
  platform::VoiceCapture* capture = nullptr;    // empty: the null device
  platform::VoicePlayback* playback = nullptr;  // empty: the null device
  std::shared_ptr<spdlog::logger> logger;
  double talkingHoldSeconds = 0.3;  // speech counts as going on this long after its last frame
  // A join that has not connected after this long ends (channel disconnected, so the avatar's next set-up
  // tries again): a server without a relay never answers the token request.
  double connectTimeoutSeconds = 10;
};

class VoiceService final : public platform::VoiceChat, private net::NetworkListener {
 public:
  explicit VoiceService(VoiceServiceDef def);
  ~VoiceService() override;
  VoiceService(const VoiceService&) = delete;
  VoiceService& operator=(const VoiceService&) = delete;

  bool isLoggedIn() const override { return login_ == platform::VoiceLoginState::SignedIn; }
  bool isLoggingIn() const override { return login_ == platform::VoiceLoginState::SigningIn; }
  void login(const std::string& nickname) override;
  bool joinChannel(const std::string& roomCode) override;
  void leaveChannel() override;
  platform::VoiceChannelState channelState() const override { return channel_; }
  std::vector<platform::VoiceParticipant> participants() const override;
  void muteParticipant(const std::string& nickname) override { setLocalMute(nickname, true); }
  void unmuteParticipant(const std::string& nickname) override { setLocalMute(nickname, false); }
  bool isInputMuted() const override { return inputMuted_; }
  void setInputMuted(bool muted) override;
  bool isHearing() const override { return hearing_; }
  void setHearing(bool on) override;
  void addEvents(platform::VoiceEvents* events) override;
  void removeEvents(platform::VoiceEvents* events) override;
  void service(double now) override;

  const std::string& channelName() const { return room_; }
  // Frames this client sent to and played from the relay since it started (for logs and tests).
  uint64_t framesSent() const { return framesSent_; }
  uint64_t framesPlayed() const { return framesPlayed_; }

 private:
  struct Speaker {
    std::string name;
    bool locallyMuted = false;
    bool talking = false;
    double lastHeard = -1e9;
    JitterBuffer buffer;
    std::unique_ptr<VoiceDecoder> decoder = std::make_unique<VoiceDecoder>();
  };

  void onVoiceGrant(const net::VoiceGrant& grant) override;
  void onLeftRoom() override;
  void onDisconnected(net::DisconnectCause cause) override;

  void pumpRelay();
  void handleRelay(const net::wire::Bytes& bytes);
  void hear(int32_t actor, uint16_t seq, std::span<const uint8_t> opus);
  void sendCaptured();
  void playDue(double now);
  void updateTalking(double now);
  void setLocalMute(const std::string& nickname, bool muted);
  void setChannel(platform::VoiceChannelState state, const std::string& reason = {});
  void endChannel(const std::string& reason);
  platform::VoiceParticipant viewOf(const Speaker& s) const;
  template <class F>
  void notify(F&& f);

  VoiceServiceDef def_;
  platform::NullVoiceCapture nullCapture_;
  platform::NullVoicePlayback nullPlayback_;
  platform::VoiceCapture& capture_;
  platform::VoicePlayback& playback_;
  std::shared_ptr<spdlog::logger> log_;
  std::vector<platform::VoiceEvents*> events_;

  platform::VoiceLoginState login_ = platform::VoiceLoginState::SignedOut;
  std::string nickname_;
  platform::VoiceChannelState channel_ = platform::VoiceChannelState::None;
  std::string room_;  // the channel asked for or joined
  std::string token_;
  std::unique_ptr<net::ClientTransport> relay_;
  int32_t selfActor_ = 0;
  std::map<int32_t, Speaker> speakers_;  // the others in the channel, by actor number
  bool inputMuted_ = true;
  bool hearing_ = false;
  std::unique_ptr<VoiceEncoder> encoder_;
  uint16_t sendSeq_ = 0;
  double now_ = 0;
  double nextPlay_ = -1;  // when the next 20 ms of playback fall due
  double connectingSince_ = -1;
  uint64_t framesSent_ = 0, framesPlayed_ = 0;
};

}  // namespace kop::comms
