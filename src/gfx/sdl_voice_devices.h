#pragma once
// The voice chat's microphone and loudspeaker on SDL2 audio devices of their own (16 kHz mono 16-bit; SDL
// converts when the hardware differs). The microphone records only while voice wants it; the loudspeaker
// keeps a short queue per speaker and mixes them in the device's callback.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/voice.h"

namespace kop::gfx {

class SdlVoiceCapture final : public platform::VoiceCapture {
 public:
  // nullptr (and `error`) when no recording device opens.
  static std::unique_ptr<SdlVoiceCapture> open(std::string& error);
  ~SdlVoiceCapture() override;
  bool read(std::span<int16_t> frame) override;
  void setActive(bool active) override;

 private:
  SdlVoiceCapture() = default;
  static void callback(void* self, uint8_t* stream, int len);
  uint32_t device_ = 0;
  std::mutex mutex_;
  std::deque<int16_t> recorded_;
};

class SdlVoicePlayback final : public platform::VoicePlayback {
 public:
  static std::unique_ptr<SdlVoicePlayback> open(std::string& error);
  ~SdlVoicePlayback() override;
  void play(const std::string& speaker, std::span<const int16_t> frame) override;

 private:
  SdlVoicePlayback() = default;
  static void callback(void* self, uint8_t* stream, int len);
  uint32_t device_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::deque<int16_t>> queues_;
};

}  // namespace kop::gfx
