#pragma once
// Voice players on one in-process room hub and one in-process voice relay, stepped together on a virtual
// clock: each has a room connection, a tone for a microphone, a recording loudspeaker and a VoiceService.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comms/voice_service.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"
#include "net/service/voice_token.h"
#include "support/in_process_voice_relay.h"
#include "support/recording_voice_playback.h"
#include "support/tone_capture.h"

namespace kop::test {

inline const std::string kVoiceSecret = "0123456789abcdefghijklmnopqrstuv";

struct VoicePlayer {
  std::string name;
  std::unique_ptr<net::RoomClient> net;
  std::unique_ptr<ToneCapture> mic;
  RecordingVoicePlayback speaker;
  std::unique_ptr<comms::VoiceService> voice;
};

class VoiceWorld {
 public:
  VoiceWorld();
  // A player connected to the room service and signed in to voice, in no room yet.
  VoicePlayer& add(const std::string& name);
  void createRoom(VoicePlayer& p, const std::string& room);
  void joinRoom(VoicePlayer& p, const std::string& room);
  // Joins the voice channel of the player's room and waits until it is connected.
  void joinChannel(VoicePlayer& p);
  // Microphone live and hearing on: the player talks and listens.
  void talkAndListen(VoicePlayer& p);
  void step(double dt = 0.01);
  void run(double seconds);
  bool runUntil(const std::function<bool()>& done, double limit = 5.0);

  double now = 0;
  std::shared_ptr<net::VoiceTokenSigner> signer;
  net::LocalHub hub;
  InProcessVoiceRelay relay;
  std::vector<std::unique_ptr<VoicePlayer>> players;
};

}  // namespace kop::test
