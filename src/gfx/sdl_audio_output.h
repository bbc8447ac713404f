#pragma once
// The sound output on SDL2_mixer. Every named sound is one loaded clip; effects play on
// any free mixer channel (overlapping plays allowed), each music track owns a reserved
// mixer channel so two tracks can cross-fade. The heard volume of a play is
//   channel volume x bus gain (from the bus level in dB) x master volume,
// re-applied to every sounding play whenever one of the three changes.
// Works with SDL_AUDIODRIVER=dummy (nothing is heard, the bookkeeping is the same).
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

struct Mix_Chunk;

namespace kop::gfx {

struct SdlAudioDef {
  std::string contentDir;  // clips load from <contentDir>/<clip>.wav, else <contentDir>/sounds/<name>.wav
  int frequency = 44100;
  int mixChannels = 32;    // effect plays at once plus the reserved music channels
  int maxMusicTracks = 4;  // music channels reserved for cross-fades
};

class SdlAudioOutput final : public platform::IAudioOutput {
 public:
  // Returns nullptr and sets `error` when the audio device cannot be opened.
  static std::unique_ptr<SdlAudioOutput> create(const SdlAudioDef& def, std::string& error);
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  platform::ChannelId loadClip(const platform::ChannelDef& def) override;
  void setVolume(platform::ChannelId channel, float volume) override;
  void playEffect(platform::ChannelId channel) override;
  void stopEffect(platform::ChannelId channel) override;
  void playMusic(platform::ChannelId channel) override;
  void pauseMusic(platform::ChannelId channel) override;
  void stopMusic(platform::ChannelId channel) override;
  void setBusLevelDb(platform::AudioBus bus, float decibels) override;
  void setMasterVolume(float volume) override;

  // --- what the mixer was told, for tests and the settings screens
  float busLevelDb(platform::AudioBus bus) const;
  float masterVolume() const { return master_; }
  // Volume 0..1 a play of this channel sounds at now (channel x bus x master).
  float effectiveGain(platform::ChannelId channel) const;
  // SDL_mixer's 0..128 volume of the mixer channel a music track sounds on, -1 when it is not sounding.
  int musicMixVolume(platform::ChannelId channel) const;
  bool isMusicPlaying(platform::ChannelId channel) const;  // sounding and not paused
  bool isMusicPaused(platform::ChannelId channel) const;
  int soundingEffects(platform::ChannelId channel) const;  // plays of this effect still sounding

 private:
  struct Clip {
    platform::ChannelDef def;
    Mix_Chunk* chunk = nullptr;
    float volume = 1;
    int musicChannel = -1;  // reserved mixer channel of a music track
    bool paused = false;
  };
  SdlAudioOutput() = default;
  Clip* clip(platform::ChannelId id);
  const Clip* clip(platform::ChannelId id) const;
  Mix_Chunk* loadChunk(const platform::ChannelDef& def);
  void apply(platform::ChannelId id);
  void applyAll();
  int mixVolume(platform::ChannelId id) const;

  SdlAudioDef def_;
  std::vector<Clip> clips_;
  std::vector<platform::ChannelId> mixerOwner_;  // per mixer channel: the clip playing there, or -1
  float effectsDb_ = 0, musicDb_ = 0, master_ = 1;
  int nextMusicChannel_ = 0;
  bool opened_ = false;
};

}  // namespace kop::gfx
