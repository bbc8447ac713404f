/*
 * Joins generated audio devices to a real voice service and reports what passed through them. The
 * microphone and service exist only once the maker's function has run; the tone can be set and a
 * snapshot taken earlier.
 */
#include "client/compose/headless_voice.h"

#include "client/context.h"
#include "client/direct_connection.h"
#include "comms/voice_relay_link.h"
#include "comms/voice_service.h"

namespace kop::client {

std::function<std::unique_ptr<platform::VoiceChat>(ClientContext&)> HeadlessVoice::maker() {
  return [this](ClientContext& ctx) -> std::unique_ptr<platform::VoiceChat> {
    // The service gets a raw pointer to this microphone, so a second run would free the one an
    // earlier service was given.
    mic_ = std::make_unique<comms::GeneratedVoiceCapture>([&ctx] { return ctx.now(); });
    mic_->setTone(tone_);
    comms::VoiceServiceDef def;
    def.network = &ctx.net();
    // The host is looked up when the channel is joined: the region may have changed since the start.
    def.connectRelay = [&ctx](int port) {
      return comms::connectVoiceRelay(ctx.settings().serverFor(selectedRegion(ctx)).host, port);
    };
    def.capture = mic_.get();
    def.playback = &speaker_;
    def.logger = ctx.logger();
    auto service = std::make_unique<comms::VoiceService>(std::move(def));
    // Ownership goes to the caller, so snapshot() needs that caller to keep the service alive.
    service_ = service.get();
    return service;
  };
}

void HeadlessVoice::setTone(bool on) {
  tone_ = on;
  // Without a microphone yet, tone_ alone keeps the choice until the maker's function applies it.
  if (mic_) mic_->setTone(on);
}

nlohmann::json HeadlessVoice::snapshot() const {
  nlohmann::json heard = nlohmann::json::object();
  for (const auto& [name, h] : speaker_.heard())
    heard[name] = {{"frames", h.frames}, {"loudFrames", h.loudFrames}, {"level", h.level}};
  return {{"tone", tone_},
          {"framesSent", service_ ? service_->framesSent() : 0},
          {"framesPlayed", service_ ? service_->framesPlayed() : 0},
          {"heard", std::move(heard)}};
}

}  // namespace kop::client
