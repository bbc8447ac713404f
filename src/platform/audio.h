#pragma once
// Sound output as the game sees it: one playback channel per named sound, two mixer buses
// (effects and music) whose levels are set in decibels, and a listener (master) volume for mute.
// The SDL2_mixer output implements this; RecordingAudioOutput below is silent and records every
// call so tests can see exactly what was played.
#include <string>
#include <string_view>
#include <vector>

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

// Plays nothing; keeps every call in order.
class RecordingAudioOutput final : public IAudioOutput {
 public:
  enum class Op {
    LoadClip,
    SetVolume,
    PlayEffect,
    StopEffect,
    PlayMusic,
    PauseMusic,
    StopMusic,
    SetBusLevel,
    SetMaster
  };

  struct Call {
    Op op;
    ChannelId channel = kNoChannel;
    std::string clip;    // the channel's clip, for every channel operation
    float value = 0.0f;  // volume or decibels
    AudioBus bus = AudioBus::Effects;
  };

  // Clips listed here fail to load, to exercise the caller's handling of a missing file.
  std::vector<std::string> failingClips;

  ChannelId loadClip(const ChannelDef& def) override {
    for (const auto& f : failingClips)
      if (f == def.clip) return kNoChannel;
    channels_.push_back(ChannelState{def, def.volume, false});
    ChannelId id = static_cast<ChannelId>(channels_.size() - 1);
    calls_.push_back({Op::LoadClip, id, def.clip, def.volume, def.bus});
    return id;
  }
  void setVolume(ChannelId c, float v) override {
    if (auto* s = state(c)) s->volume = v;
    record(Op::SetVolume, c, v);
  }
  void playEffect(ChannelId c) override { record(Op::PlayEffect, c, 0); }
  void stopEffect(ChannelId c) override { record(Op::StopEffect, c, 0); }
  void playMusic(ChannelId c) override {
    if (auto* s = state(c)) s->playing = true;
    record(Op::PlayMusic, c, 0);
  }
  void pauseMusic(ChannelId c) override {
    if (auto* s = state(c)) s->playing = false;
    record(Op::PauseMusic, c, 0);
  }
  void stopMusic(ChannelId c) override {
    if (auto* s = state(c)) s->playing = false;
    record(Op::StopMusic, c, 0);
  }
  void setBusLevelDb(AudioBus bus, float db) override { calls_.push_back({Op::SetBusLevel, kNoChannel, {}, db, bus}); }
  void setMasterVolume(float v) override { calls_.push_back({Op::SetMaster, kNoChannel, {}, v, AudioBus::Effects}); }

  const std::vector<Call>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

  // Clips of the calls of one kind, in order: e.g. every effect played.
  std::vector<std::string> clipsOf(Op op) const {
    std::vector<std::string> out;
    for (const auto& c : calls_)
      if (c.op == op) out.push_back(c.clip);
    return out;
  }
  float volumeOf(ChannelId c) const { return c >= 0 && c < count() ? channels_[c].volume : 0.0f; }
  bool isMusicPlaying(ChannelId c) const { return c >= 0 && c < count() && channels_[c].playing; }
  std::string clipOf(ChannelId c) const { return c >= 0 && c < count() ? channels_[c].def.clip : std::string(); }

 private:
  struct ChannelState {
    ChannelDef def;
    float volume;
    bool playing;
  };
  int count() const { return static_cast<int>(channels_.size()); }
  ChannelState* state(ChannelId c) { return c >= 0 && c < count() ? &channels_[c] : nullptr; }
  void record(Op op, ChannelId c, float v) { calls_.push_back({op, c, clipOf(c), v, AudioBus::Effects}); }

  std::vector<ChannelState> channels_;
  std::vector<Call> calls_;
};

}  // namespace kop::platform
