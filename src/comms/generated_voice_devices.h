#pragma once
// Voice devices for a client with no sound hardware that still talks to a real relay (headless runs against
// a server): a microphone that records silence, or a steady tone while asked to, at the pace of the caller's
// clock; and a loudspeaker that plays nothing and only measures what reaches it, speaker by speaker.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "platform/voice.h"

namespace kop::comms {

class GeneratedVoiceCapture final : public platform::VoiceCapture {
 public:
  // `clock`: seconds; one 20 ms frame is ready for every 20 ms it advances.
  explicit GeneratedVoiceCapture(std::function<double()> clock, double toneHertz = 440);

  bool read(std::span<int16_t> frame) override;
  void setTone(bool on) { tone_ = on; }
  bool tone() const { return tone_; }

 private:
  std::function<double()> clock_;
  double hertz_;
  bool tone_ = false;
  double next_ = -1;  // when the next frame is complete
  int64_t sample_ = 0;
};

class MeteringVoicePlayback final : public platform::VoicePlayback {
 public:
  struct Heard {
    uint64_t frames = 0;      // frames played, concealed gaps included
    uint64_t loudFrames = 0;  // of them, frames above kLoudLevel: speech (or a tone), not silence
    double level = 0;         // the last frame's RMS, as a share of full scale
  };
  // About -40 dBFS: far above what a decoder makes of silence, far below speech.
  static constexpr double kLoudLevel = 0.01;

  void play(const std::string& speaker, std::span<const int16_t> frame) override;
  const std::map<std::string, Heard>& heard() const { return heard_; }

 private:
  std::map<std::string, Heard> heard_;  // by speaker (the nickname)
};

}  // namespace kop::comms
