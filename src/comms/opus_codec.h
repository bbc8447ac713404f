#pragma once
// Speech coding with libopus: 16 kHz mono, 20 ms frames, a VoIP-tuned encoder at a speech bitrate.
// One encoder per client (its microphone), one decoder per speaker heard (Opus decoders keep state).
#include <cstdint>
#include <span>
#include <vector>

struct OpusEncoder;
struct OpusDecoder;

namespace kop::comms {

inline constexpr int kVoiceBitrate = 20000;  // bits per second; speech stays clear from 16 kbit/s up

class VoiceEncoder {
 public:
  explicit VoiceEncoder(int bitrate = kVoiceBitrate);
  ~VoiceEncoder();
  VoiceEncoder(const VoiceEncoder&) = delete;
  VoiceEncoder& operator=(const VoiceEncoder&) = delete;
  bool ok() const { return encoder_ != nullptr; }
  // Encodes one frame (platform::kVoiceFrameSamples samples); empty on failure.
  std::vector<uint8_t> encode(std::span<const int16_t> frame);

 private:
  OpusEncoder* encoder_ = nullptr;
};

class VoiceDecoder {
 public:
  VoiceDecoder();
  ~VoiceDecoder();
  VoiceDecoder(const VoiceDecoder&) = delete;
  VoiceDecoder& operator=(const VoiceDecoder&) = delete;
  bool ok() const { return decoder_ != nullptr; }
  // Decodes one packet into one frame; false on a corrupt packet (the frame is then silence).
  bool decode(std::span<const uint8_t> packet, std::span<int16_t> frame);
  // Fills a frame for a packet that never came (Opus conceals the gap).
  void conceal(std::span<int16_t> frame);

 private:
  OpusDecoder* decoder_ = nullptr;
};

}  // namespace kop::comms
