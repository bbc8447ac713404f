#pragma once
// The one owner of every sound effect and music track of a client. Everything else plays sounds
// by name through it. Music switches between tracks with cross-fades that advance on update(dt),
// so the manager runs on the client's (possibly virtual) clock, never on real time.
//
//   AudioManager audio({catalogs.soundEffects, catalogs.musicPlaylist, output, prefs, random});
//   audio.PlaySound(Sounds::kButtonClick);
//   audio.PlayMusic2(Sounds::kMainTheme, true);
//   ... every frame: audio.update(dt);
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "economy/catalogs/audio_catalog.h"
#include "platform/audio.h"
#include "ui/localisation.h"
#include "ui/preference_access.h"
#include "ui/sound_names.h"

namespace kop::ui {

struct AudioManagerDef {
  economy::SO_AudioPreset sounds;    // effects list
  economy::SO_AudioPreset playlist;  // music list
  platform::IAudioOutput& output;
  const IPreferences& prefs;  // "MusicVolume" and "EffectsVolume"
  // Uniform integer in [minInclusive, maxExclusive); only called with min < max.
  std::function<int(int minInclusive, int maxExclusive)> randomRange;
  LogFn log;  // spdlog when empty
};

class AudioManager {
 public:
  static constexpr int kNoMusic = 999;  // currentPlayingIndex before any music played
  static constexpr float kFadeOutSeconds = 0.75f;
  static constexpr float kFadeInReachSeconds = 0.75f;  // the target volume is reached here...
  static constexpr float kFadeInEndSeconds = 1.0f;     // ...and held until here

  // Reads the two volume factors and creates one playback channel per entry of both lists.
  explicit AudioManager(AudioManagerDef def);

  // Plays the first effect named `name` once; an unknown name is logged and nothing plays.
  void PlaySound(SoundName name) { playEffect(name.text()); }
  void StopSound(SoundName name) { stopEffect(name.text()); }
  // An effect named by content rather than by code (an object's own sound list).
  void PlaySoundNamed(std::string_view name) { playEffect(name); }
  // Starts a random playlist track (never the last one) unless music already plays.
  void PlayMusic();
  // Switches the music to `name`, cross-fading from the current track. `isNew`: the old track
  // is stopped at the end of its fade, otherwise paused.
  void PlayMusic2(SoundName name, bool isNew) { switchMusic(name.text(), isNew); }
  // Fades the current track out and stops it.
  void StopMusic();
  // Name of the current music entry ("" before any music played).
  std::string getSongName() const;
  void musicVolumeChanged();
  void effectVolumeChanged();

  // Advances the fades by the frame time.
  void update(float dt);

  int currentPlayingIndex() const { return currentPlayingIndex_; }
  bool shouldPlayMusic() const { return shouldPlayMusic_; }
  float mvol() const { return mvol_; }
  float evol() const { return evol_; }
  // Volume of a playlist entry's channel as last set by the manager.
  float musicChannelVolume(std::size_t playlistIndex) const;
  bool isFading(std::size_t playlistIndex) const;
  // Whether the playlist track `name` is started and not yet paused or stopped by a fade's end
  // (a track fading out still counts as playing).
  bool isMusicPlaying(SoundName name) const { return musicPlaying(name.text()); }

  const economy::SO_AudioPreset& sounds() const { return sounds_; }
  const economy::SO_AudioPreset& playlist() const { return playlist_; }

 private:
  struct Channel {
    platform::ChannelId id = platform::kNoChannel;
    float volume = 0.0f;
    bool playing = false;  // music channels only
  };
  struct Fade {
    std::size_t track;
    bool fadeIn;
    float from;
    float to;
    float clock = 0.0f;
    bool stopAtEnd = false;  // fade-out: stop (true) or pause (false) at the end
  };

  void playEffect(std::string_view name);
  void stopEffect(std::string_view name);
  void switchMusic(std::string_view name, bool isNew);
  bool musicPlaying(std::string_view name) const;
  std::optional<std::size_t> effectIndex(std::string_view name) const;
  std::optional<std::size_t> trackIndex(std::string_view name) const;
  void setMusicVolume(std::size_t track, float volume);
  void startTrack(std::size_t track);
  void fadeOut(std::size_t track, bool stopAtEnd);
  void fadeIn(std::size_t track, float target);
  void startFade(Fade fade);
  void cancelFade(std::size_t track);
  void log(std::string_view line) const;
  void readFactors();

  economy::SO_AudioPreset sounds_;
  economy::SO_AudioPreset playlist_;
  platform::IAudioOutput& output_;
  const IPreferences& prefs_;
  std::function<int(int, int)> randomRange_;
  LogFn log_;

  std::vector<Channel> effectChannels_;
  std::vector<Channel> musicChannels_;
  std::vector<Fade> fades_;
  int currentPlayingIndex_ = kNoMusic;
  bool shouldPlayMusic_ = false;
  float mvol_ = 0.75f;
  float evol_ = 0.75f;
};

}  // namespace kop::ui
