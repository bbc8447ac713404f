#pragma once
// An audio output that plays nothing and keeps every call in order, so tests can see exactly what was
// played; clips can be made to fail loading.
#include <string>
#include <vector>

#include "platform/audio.h"

namespace kop::test {

class RecordingAudioOutput final : public platform::IAudioOutput {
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
    platform::ChannelId channel = platform::kNoChannel;
    std::string clip;    // the channel's clip, for every channel operation
    float value = 0.0f;  // volume or decibels
    platform::AudioBus bus = platform::AudioBus::Effects;
  };

  // Clips listed here fail to load, to exercise the caller's handling of a missing file.
  std::vector<std::string> failingClips;

  platform::ChannelId loadClip(const platform::ChannelDef& def) override {
    for (const auto& f : failingClips)
      if (f == def.clip) return platform::kNoChannel;
    channels_.push_back(ChannelState{def, def.volume, false});
    platform::ChannelId id = static_cast<platform::ChannelId>(channels_.size() - 1);
    calls_.push_back({Op::LoadClip, id, def.clip, def.volume, def.bus});
    return id;
  }
  void setVolume(platform::ChannelId c, float v) override {
    if (auto* s = state(c)) s->volume = v;
    record(Op::SetVolume, c, v);
  }
  void playEffect(platform::ChannelId c) override { record(Op::PlayEffect, c, 0); }
  void stopEffect(platform::ChannelId c) override { record(Op::StopEffect, c, 0); }
  void playMusic(platform::ChannelId c) override {
    if (auto* s = state(c)) s->playing = true;
    record(Op::PlayMusic, c, 0);
  }
  void pauseMusic(platform::ChannelId c) override {
    if (auto* s = state(c)) s->playing = false;
    record(Op::PauseMusic, c, 0);
  }
  void stopMusic(platform::ChannelId c) override {
    if (auto* s = state(c)) s->playing = false;
    record(Op::StopMusic, c, 0);
  }
  void setBusLevelDb(platform::AudioBus bus, float db) override {
    calls_.push_back({Op::SetBusLevel, platform::kNoChannel, {}, db, bus});
  }
  void setMasterVolume(float v) override {
    calls_.push_back({Op::SetMaster, platform::kNoChannel, {}, v, platform::AudioBus::Effects});
  }

  const std::vector<Call>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

  // Clips of the calls of one kind, in order: e.g. every effect played.
  std::vector<std::string> clipsOf(Op op) const {
    std::vector<std::string> out;
    for (const auto& c : calls_)
      if (c.op == op) out.push_back(c.clip);
    return out;
  }
  float volumeOf(platform::ChannelId c) const { return c >= 0 && c < count() ? channels_[c].volume : 0.0f; }
  bool isMusicPlaying(platform::ChannelId c) const { return c >= 0 && c < count() && channels_[c].playing; }
  std::string clipOf(platform::ChannelId c) const {
    return c >= 0 && c < count() ? channels_[c].def.clip : std::string();
  }

 private:
  struct ChannelState {
    platform::ChannelDef def;
    float volume;
    bool playing;
  };
  int count() const { return static_cast<int>(channels_.size()); }
  ChannelState* state(platform::ChannelId c) { return c >= 0 && c < count() ? &channels_[c] : nullptr; }
  void record(Op op, platform::ChannelId c, float v) {
    calls_.push_back({op, c, clipOf(c), v, platform::AudioBus::Effects});
  }

  std::vector<ChannelState> channels_;
  std::vector<Call> calls_;
};

}  // namespace kop::test
