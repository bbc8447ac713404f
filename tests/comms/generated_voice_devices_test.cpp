// The generated microphone and the metering loudspeaker of headless runs against a server.
#include <gtest/gtest.h>

#include <array>

#include "comms/generated_voice_devices.h"
#include "comms/opus_codec.h"

namespace kop::test {
namespace {

using Frame = std::array<int16_t, platform::kVoiceFrameSamples>;

TEST(GeneratedVoiceCapture, KeepsPaceWithItsClockAndDropsWhatAStallLeftBehind) {
  double now = 0;
  comms::GeneratedVoiceCapture mic([&] { return now; });
  Frame frame{};
  auto framesReady = [&] {
    int n = 0;
    while (mic.read(frame)) ++n;
    return n;
  };
  EXPECT_EQ(framesReady(), 1);  // the first read starts the clock
  now = 0.1;
  EXPECT_EQ(framesReady(), 5);
  now = 0.11;
  EXPECT_EQ(framesReady(), 0) << "half a frame is not a frame";
  now = 10;  // a stall: not ten seconds of audio at once
  EXPECT_LE(framesReady(), 6);
}

TEST(GeneratedVoiceCapture, SilenceUntilTheToneIsOnThroughTheCodecToTheMeter) {
  double now = 0;
  comms::GeneratedVoiceCapture mic([&] { return now; });
  comms::VoiceEncoder encoder;
  comms::VoiceDecoder decoder;
  comms::MeteringVoicePlayback speaker;
  Frame frame{}, out{};
  auto speak = [&](int frames) {
    for (int i = 0; i < frames; ++i, now += 0.02) {
      ASSERT_TRUE(mic.read(frame));
      decoder.decode(encoder.encode(frame), out);
      speaker.play("ANNA", out);
    }
  };
  speak(25);
  EXPECT_EQ(speaker.heard().at("ANNA").frames, 25u);
  EXPECT_EQ(speaker.heard().at("ANNA").loudFrames, 0u);
  mic.setTone(true);
  speak(25);
  const auto heard = speaker.heard().at("ANNA");  // a copy: the figures after the tone
  EXPECT_EQ(heard.frames, 50u);
  EXPECT_GE(heard.loudFrames, 20u) << "the codec may take a frame or two to open up";
  EXPECT_GT(heard.level, 0.05);
  mic.setTone(false);
  speak(25);
  EXPECT_LE(speaker.heard().at("ANNA").loudFrames, heard.loudFrames + 3) << "the tone's tail only";
  EXPECT_LT(speaker.heard().at("ANNA").level, comms::MeteringVoicePlayback::kLoudLevel);
}

}  // namespace
}  // namespace kop::test
