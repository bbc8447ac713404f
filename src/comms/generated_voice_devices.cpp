#include "comms/generated_voice_devices.h"

#include <cmath>
#include <numbers>

namespace kop::comms {

namespace {
constexpr double kFrameSeconds = double(platform::kVoiceFrameSamples) / platform::kVoiceSampleRate;
// A device that fell behind (the caller stalled) drops what it could not deliver, as a sound card's ring does,
// rather than hand out a burst of old audio.
constexpr int kMaxFramesBehind = 5;
constexpr double kToneAmplitude = 8000;  // about a quarter of full scale: loud speech
}  // namespace

GeneratedVoiceCapture::GeneratedVoiceCapture(std::function<double()> clock, double toneHertz)
    : clock_(std::move(clock)), hertz_(toneHertz) {}

bool GeneratedVoiceCapture::read(std::span<int16_t> frame) {
  const double now = clock_();
  if (next_ < 0 || now - next_ > kMaxFramesBehind * kFrameSeconds) next_ = now;
  if (now + 1e-9 < next_) return false;
  next_ += kFrameSeconds;
  for (auto& sample : frame) {
    const double phase = 2 * std::numbers::pi * hertz_ * double(sample_++) / platform::kVoiceSampleRate;
    sample = tone_ ? int16_t(kToneAmplitude * std::sin(phase)) : int16_t(0);
  }
  return true;
}

void MeteringVoicePlayback::play(const std::string& speaker, std::span<const int16_t> frame) {
  double sum = 0;
  for (int16_t s : frame) sum += double(s) * double(s);
  const double rms = frame.empty() ? 0 : std::sqrt(sum / double(frame.size())) / 32768.0;
  Heard& h = heard_[speaker];
  ++h.frames;
  if (rms > kLoudLevel) ++h.loudFrames;
  h.level = rms;
}

}  // namespace kop::comms
