#pragma once
// SlotTalking: the lobby slots' talking icons follow who is heard speaking. It listens to the client's voice
// chat for as long as the match controller lives.
#include <string>

#include "platform/voice.h"

namespace kop::match {

class LobbySlots;

class SlotTalking final : public platform::VoiceEvents {
 public:
  SlotTalking(platform::VoiceChat& voice, LobbySlots& slots);
  ~SlotTalking() override;
  SlotTalking(const SlotTalking&) = delete;
  SlotTalking& operator=(const SlotTalking&) = delete;

  void onTalking(const std::string& name, bool isTalking) override;

 private:
  platform::VoiceChat& voice_;
  LobbySlots& slots_;
};

}  // namespace kop::match
