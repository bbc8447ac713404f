#pragma once
// A microphone that speaks a steady tone: hands out one 20 ms frame for every 20 ms of its clock, so it
// keeps pace with a virtual clock as a real device keeps pace with the wall.
#include <cmath>
#include <functional>
#include <numbers>
#include <span>

#include "platform/voice.h"

namespace kop::test {

class ToneCapture final : public platform::VoiceCapture {
 public:
  ToneCapture(double hertz, std::function<double()> clock) : hertz_(hertz), clock_(std::move(clock)) {}

  bool read(std::span<int16_t> frame) override {
    const double now = clock_();
    if (next_ < 0) next_ = now;
    if (now + 1e-9 < next_) return false;
    next_ += 0.02;
    for (auto& sample : frame) {
      sample = int16_t(8000 * std::sin(2 * std::numbers::pi * hertz_ * double(t_) / platform::kVoiceSampleRate));
      ++t_;
    }
    ++framesRead;
    return true;
  }
  void setActive(bool on) override { active = on; }

  bool active = false;
  int framesRead = 0;

 private:
  double hertz_;
  std::function<double()> clock_;
  double next_ = -1;
  long t_ = 0;
};

}  // namespace kop::test
