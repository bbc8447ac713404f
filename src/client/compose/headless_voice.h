#pragma once
// Voice for a headless client against a real server: the real relay client (comms::VoiceService) with
// generated devices, so a script can speak (a tone; silence otherwise) and a dump shows what each speaker
// sent this client. In-process runs have no relay and keep the null voice service.
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "comms/generated_voice_devices.h"
#include "platform/voice.h"

namespace kop::comms {
class VoiceService;
}

namespace kop::client {

class ClientContext;

class HeadlessVoice {
 public:
  // The context's makeVoice: the voice service over the relay beside the selected region's room server.
  // This object must outlive the context (the service uses its devices).
  std::function<std::unique_ptr<platform::VoiceChat>(ClientContext&)> maker();

  void setTone(bool on);
  // "tone", "framesSent", "framesPlayed" and "heard": per speaker's nickname `frames`, `loudFrames`, `level`.
  nlohmann::json snapshot() const;

 private:
  std::unique_ptr<comms::GeneratedVoiceCapture> mic_;
  comms::MeteringVoicePlayback speaker_;
  comms::VoiceService* service_ = nullptr;  // owned by the context
  bool tone_ = false;
};

}  // namespace kop::client
