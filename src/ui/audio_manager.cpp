/*
 * Plays effects and music by name over a platform output, with one channel per catalog entry. The
 * channel vectors run parallel to the sound lists, so an index found by name in a list also picks
 * the channel. Music control goes through shouldPlayMusic_ and currentPlayingIndex_, while volume
 * changes over time are queued as fades that update(dt) advances. A track is stopped or paused
 * only when its fade-out ends, so update has to keep being called.
 */
#include "ui/audio_manager.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "ui/preference_keys.h"

namespace kop::ui {

namespace {
platform::ChannelDef channelDef(const economy::Sound& s, float volume) {
  return {s.clip, s.audioMixerGroup, volume, s.pitch, s.loop};
}
// The clamp holds the target once t passes 1, which the last part of a fade-in relies on.
float lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
}  // namespace

AudioManager::AudioManager(AudioManagerDef def)
    : sounds_(std::move(def.sounds)),
      playlist_(std::move(def.playlist)),
      output_(def.output),
      prefs_(def.prefs),
      randomRange_(std::move(def.randomRange)),
      log_(std::move(def.log)) {
  // The factors must be read before the loops, which multiply them into each channel's starting
  // volume: an entry at 0.8 with a factor of 0.5 loads at 0.4.
  readFactors();
  for (const economy::Sound& s : sounds_.sounds) {
    float v = s.volume * evol_;
    Channel c{output_.loadClip(channelDef(s, v)), v};
    if (c.id == platform::kNoChannel) log("Unable to load sound clip " + s.clip + " for " + s.name);
    // Added even when loading failed, so that channel indexes keep matching list indexes.
    effectChannels_.push_back(c);
  }
  for (const economy::Sound& s : playlist_.sounds) {
    float v = s.volume * mvol_;
    Channel c{output_.loadClip(channelDef(s, v)), v};
    if (c.id == platform::kNoChannel) log("Unable to load music clip " + s.clip + " for " + s.name);
    musicChannels_.push_back(c);
  }
}

// Takes the factors from the preferences, so a new value must be stored there before
// musicVolumeChanged or effectVolumeChanged is called.
void AudioManager::readFactors() {
  mvol_ = prefs_.getFloat(prefs::kMusicVolume, prefs::kMusicVolume.defaultFloat);
  evol_ = prefs_.getFloat(prefs::kEffectsVolume, prefs::kEffectsVolume.defaultFloat);
}

void AudioManager::log(std::string_view line) const {
  if (log_)
    log_(line);
  else
    spdlog::warn("{}", line);
}

std::optional<std::size_t> AudioManager::effectIndex(std::string_view name) const {
  return sounds_.sounds.indexOf(name);
}

std::optional<std::size_t> AudioManager::trackIndex(std::string_view name) const {
  return playlist_.sounds.indexOf(name);
}

void AudioManager::playEffect(std::string_view name) {
  auto i = effectIndex(name);
  // An unknown name and a clip that failed to load end the same way: one log line and no sound.
  if (!i || effectChannels_[*i].id == platform::kNoChannel) {
    log("Unable to play sound " + std::string(name));
    return;
  }
  output_.playEffect(effectChannels_[*i].id);
}

void AudioManager::stopEffect(std::string_view name) {
  auto i = effectIndex(name);
  if (!i || effectChannels_[*i].id == platform::kNoChannel) {
    log("Unable to play sound " + std::string(name));
    return;
  }
  output_.stopEffect(effectChannels_[*i].id);
}

// The volume is recorded even for a channel without a clip, because switchMusic and the fades read
// it back from here.
void AudioManager::setMusicVolume(std::size_t track, float volume) {
  musicChannels_[track].volume = volume;
  if (musicChannels_[track].id != platform::kNoChannel) output_.setVolume(musicChannels_[track].id, volume);
}

void AudioManager::startTrack(std::size_t track) {
  Channel& c = musicChannels_[track];
  if (c.id == platform::kNoChannel) return;
  output_.playMusic(c.id);
  c.playing = true;
}

bool AudioManager::musicPlaying(std::string_view name) const {
  auto i = trackIndex(name);
  return i && musicChannels_[*i].playing;
}

// Picks a track, clears its old fade, sets its volume and only then starts it. A playlist of four
// calls randomRange_(0, 3), which gives 0, 1 or 2.
void AudioManager::PlayMusic() {
  if (shouldPlayMusic_) return;
  const std::size_t count = playlist_.sounds.size();
  if (count == 0) {
    log("Unable to play music: the playlist is empty");
    return;
  }
  shouldPlayMusic_ = true;
  // The last entry is left out of the draw; with a single entry that leaves index 0.
  std::size_t track =
      count > 1 && randomRange_ ? static_cast<std::size_t>(randomRange_(0, static_cast<int>(count) - 1)) : 0;
  currentPlayingIndex_ = static_cast<int>(track);
  cancelFade(track);  // a fade-out left over from StopMusic would stop it again
  setMusicVolume(track, mvol_ * playlist_.sounds.at(0)->volume);
  startTrack(track);
}

// Three cases: music is off, so the track is started; another track is current, so the two
// cross-fade; or the track is already current, and it is only faded up again if its volume is at
// 0.
void AudioManager::switchMusic(std::string_view name, bool isNew) {
  auto found = trackIndex(name);
  if (!found) {
    log("Unable to play music " + std::string(name));
    return;
  }
  const std::size_t track = *found;
  const float target = playlist_.sounds.at(static_cast<std::ptrdiff_t>(track))->volume;
  if (!shouldPlayMusic_) {
    shouldPlayMusic_ = true;
    currentPlayingIndex_ = static_cast<int>(track);
    // After StopMusic the channel was faded to 0 (or is still fading out towards a stop);
    // starting it there would play silence.
    if (musicChannels_[track].volume <= 0.0f || isFading(track)) fadeIn(track, target);
    startTrack(track);
    return;
  }
  // A valid index here, not kNoMusic: shouldPlayMusic_ is only set together with a real track.
  const std::size_t current = static_cast<std::size_t>(currentPlayingIndex_);
  if (playlist_.sounds.at(static_cast<std::ptrdiff_t>(current))->name != name) {
    fadeOut(current, isNew);
    currentPlayingIndex_ = static_cast<int>(track);
    // The fade-in sets the channel to 0 before startTrack, so the new track does not begin with a
    // burst at its old volume.
    fadeIn(track, target);
    startTrack(track);
  } else if (musicChannels_[current].volume <= 0.0f) {
    fadeIn(current, target);
  }
}

void AudioManager::StopMusic() {
  if (!shouldPlayMusic_) return;
  // The flag drops at once while the track stays audible for up to 0.75 s. A switchMusic call in
  // that time takes the music-is-off branch and replaces the fade.
  fadeOut(static_cast<std::size_t>(currentPlayingIndex_), true);
  shouldPlayMusic_ = false;
}

// StopMusic keeps the index, so the last track is still named after the music has stopped.
std::string AudioManager::getSongName() const {
  const economy::Sound* s = playlist_.sounds.at(currentPlayingIndex_);
  return s ? s->name : std::string();
}

void AudioManager::musicVolumeChanged() {
  readFactors();
  if (playlist_.sounds.empty()) return;
  const float v = mvol_ * playlist_.sounds.at(0)->volume;
  for (std::size_t i = 0; i < musicChannels_.size(); ++i) setMusicVolume(i, v);
}

void AudioManager::effectVolumeChanged() {
  readFactors();
  for (std::size_t i = 0; i < effectChannels_.size(); ++i) {
    Channel& c = effectChannels_[i];
    c.volume = evol_ * sounds_.sounds.at(static_cast<std::ptrdiff_t>(i))->volume;
    if (c.id != platform::kNoChannel) output_.setVolume(c.id, c.volume);
  }
  // Preview of the new level.
  if (const economy::Sound* first = sounds_.sounds.at(0)) playEffect(first->name);
}

// One fade per channel: a new fade replaces a running one, so a track switched back before its
// fade-out ends is not stopped or paused afterwards by the stale fade.
void AudioManager::cancelFade(std::size_t track) {
  std::erase_if(fades_, [&](const Fade& f) { return f.track == track; });
}

// Applies the starting volume right away instead of at the next update, so a track started in the
// same frame is already at that level.
void AudioManager::startFade(Fade fade) {
  cancelFade(fade.track);
  setMusicVolume(fade.track, fade.from);
  fades_.push_back(fade);
}

// Starts from the present volume, so a track interrupted halfway through its fade-in goes down
// from there without a jump.
void AudioManager::fadeOut(std::size_t track, bool stopAtEnd) {
  startFade(Fade{track, false, musicChannels_[track].volume, 0.0f, 0.0f, stopAtEnd});
}

void AudioManager::fadeIn(std::size_t track, float target) { startFade(Fade{track, true, 0.0f, target}); }

bool AudioManager::isFading(std::size_t track) const {
  return std::any_of(fades_.begin(), fades_.end(), [&](const Fade& f) { return f.track == track; });
}

float AudioManager::musicChannelVolume(std::size_t track) const {
  return track < musicChannels_.size() ? musicChannels_[track].volume : 0.0f;
}

void AudioManager::update(float dt) {
  for (auto it = fades_.begin(); it != fades_.end();) {
    Fade& f = *it;
    f.clock += dt;
    const float reach = f.fadeIn ? kFadeInReachSeconds : kFadeOutSeconds;
    // A fade-out from 0.6 stands at 0.4 after 0.25 s, a third of the way. A fade-in at 0.9 s gives
    // t = 1.2, clamped to the target.
    setMusicVolume(f.track, lerp(f.from, f.to, f.clock / reach));
    // A fade-in stays in the list until 1.0 s, so isFading remains true for 0.25 s after the
    // target is reached.
    const bool done = f.clock >= (f.fadeIn ? kFadeInEndSeconds : kFadeOutSeconds);
    if (done && !f.fadeIn) {
      platform::ChannelId id = musicChannels_[f.track].id;
      musicChannels_[f.track].playing = false;
      if (id != platform::kNoChannel) {
        if (f.stopAtEnd)
          output_.stopMusic(id);
        else
          output_.pauseMusic(id);
      }
    }
    // erase returns the next element, so no fade is skipped when one ends; `f` is invalid from
    // here on.
    it = done ? fades_.erase(it) : it + 1;
  }
}

}  // namespace kop::ui
