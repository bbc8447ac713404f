/*
 * Wraps one libopus state per object and turns library failures into plain results: an empty
 * packet when encoding, a silent frame when decoding. If creation fails the pointer stays null and
 * later calls take those same failure paths, so a caller may skip the ok() check. Both directions
 * work on whole frames of platform::kVoiceFrameSamples mono samples.
 */
#include "comms/opus_codec.h"

#include <opus.h>

#include <algorithm>
#include <cassert>

#include "platform/voice.h"

namespace kop::comms {

namespace {
// The room Opus may write into for one frame. At the default 20000 bit/s a 20 ms frame averages 50
// bytes, so this leaves ample headroom.
constexpr int kMaxPacketBytes = 400;
}

VoiceEncoder::VoiceEncoder(int bitrate) {
  int error = 0;
  encoder_ = opus_encoder_create(platform::kVoiceSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
  if (error != OPUS_OK) {
    encoder_ = nullptr;
    return;
  }
  opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(bitrate));
  opus_encoder_ctl(encoder_, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
  // Moderate complexity: a frame must encode well inside the client's frame budget on a phone.
  opus_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY(5));
  opus_encoder_ctl(encoder_, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(encoder_, OPUS_SET_PACKET_LOSS_PERC(5));
}

VoiceEncoder::~VoiceEncoder() {
  if (encoder_) opus_encoder_destroy(encoder_);
}

std::vector<uint8_t> VoiceEncoder::encode(std::span<const int16_t> frame) {
  assert(frame.size() == size_t(platform::kVoiceFrameSamples));
  if (!encoder_) return {};
  std::vector<uint8_t> out(kMaxPacketBytes);
  int n = opus_encode(encoder_, frame.data(), int(frame.size()), out.data(), int(out.size()));
  // Opus reports errors as negative counts.
  if (n <= 0) return {};
  out.resize(size_t(n));
  return out;
}

VoiceDecoder::VoiceDecoder() {
  int error = 0;
  decoder_ = opus_decoder_create(platform::kVoiceSampleRate, 1, &error);
  if (error != OPUS_OK) decoder_ = nullptr;
}

VoiceDecoder::~VoiceDecoder() {
  if (decoder_) opus_decoder_destroy(decoder_);
}

bool VoiceDecoder::decode(std::span<const uint8_t> packet, std::span<int16_t> frame) {
  assert(frame.size() == size_t(platform::kVoiceFrameSamples));
  int n = decoder_ ? opus_decode(decoder_, packet.data(), opus_int32(packet.size()), frame.data(), int(frame.size()), 0)
                   : -1;
  // A missing decoder (-1), an Opus error and a short decode all end here; the whole frame is
  // overwritten so that no partial or earlier samples are played.
  if (n != int(frame.size())) {
    std::fill(frame.begin(), frame.end(), int16_t(0));
    return false;
  }
  return true;
}

void VoiceDecoder::conceal(std::span<int16_t> frame) {
  // A null packet makes Opus extrapolate from its state, and the frame size tells it how much
  // audio is missing.
  if (!decoder_ || opus_decode(decoder_, nullptr, 0, frame.data(), int(frame.size()), 0) != int(frame.size()))
    std::fill(frame.begin(), frame.end(), int16_t(0));
}

}  // namespace kop::comms
