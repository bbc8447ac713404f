#pragma once
// A loudspeaker that keeps, per speaker, how many frames it was given and how many of them carried sound
// (concealed gaps and silence fade below the threshold).
#include <cmath>
#include <map>
#include <span>
#include <string>

#include "platform/voice.h"

namespace kop::test {

class RecordingVoicePlayback final : public platform::VoicePlayback {
 public:
  void play(const std::string& speaker, std::span<const int16_t> frame) override {
    double sum = 0;
    for (int16_t s : frame) sum += double(s) * s;
    const double rms = std::sqrt(sum / double(frame.size()));
    auto& heard = speakers_[speaker];
    ++heard.frames;
    if (rms > 500) ++heard.audible;
  }
  // Frames of `speaker` that carried sound.
  int audibleFrom(const std::string& speaker) const {
    auto it = speakers_.find(speaker);
    return it == speakers_.end() ? 0 : it->second.audible;
  }
  int audibleTotal() const {
    int n = 0;
    for (const auto& [name, heard] : speakers_) n += heard.audible;
    return n;
  }
  void clear() { speakers_.clear(); }

 private:
  struct Heard {
    int frames = 0, audible = 0;
  };
  std::map<std::string, Heard> speakers_;
};

}  // namespace kop::test
