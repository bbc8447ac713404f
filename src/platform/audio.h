#pragma once
// Sound output as the game sees it: one playback channel per named sound, two mixer buses
// (effects and music) whose levels are set in decibels, and a listener (master) volume for mute.
// The SDL2_mixer output implements this; NullAudioOutput below is the silent one.
#include <string>
#include <string_view>

namespace kop::platform {

enum class AudioBus { Effects, Music };

using ChannelId = int;
inline constexpr ChannelId kNoChannel = -1;

// What a channel is created from: the clip reference (a path under content without extension)
// and its playback settings.
struct ChannelDef {
  std::string clip;
  AudioBus bus = AudioBus::Effects;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
};

class IAudioOutput {
 public:
  virtual ~IAudioOutput() = default;

  // Loads the clip and creates its playback channel; kNoChannel when the clip cannot be loaded.
  virtual ChannelId loadClip(const ChannelDef& def) = 0;
  virtual void setVolume(ChannelId channel, float volume) = 0;  // 0 to 1
  // Plays the channel's clip once; overlapping plays of the same channel are allowed.
  virtual void playEffect(ChannelId channel) = 0;
  virtual void stopEffect(ChannelId channel) = 0;
  // Starts the channel, or resumes it where it was paused.
  virtual void playMusic(ChannelId channel) = 0;
  virtual void pauseMusic(ChannelId channel) = 0;
  virtual void stopMusic(ChannelId channel) = 0;
  virtual void setBusLevelDb(AudioBus bus, float decibels) = 0;
  virtual void setMasterVolume(float volume) = 0;  // listener volume: 0 silent, 1 full
};

// Plays nothing and keeps nothing: the output of headless clients and of `--no-sound`. Every clip
// "loads" (its own channel id), so the callers run the same paths as with a sound device.
class NullAudioOutput final : public IAudioOutput {
 public:
  ChannelId loadClip(const ChannelDef&) override { return nextChannel_++; }
  void setVolume(ChannelId, float) override {}
  void playEffect(ChannelId) override {}
  void stopEffect(ChannelId) override {}
  void playMusic(ChannelId) override {}
  void pauseMusic(ChannelId) override {}
  void stopMusic(ChannelId) override {}
  void setBusLevelDb(AudioBus, float) override {}
  void setMasterVolume(float) override {}

 private:
  ChannelId nextChannel_ = 0;
};

}  // namespace kop::platform
