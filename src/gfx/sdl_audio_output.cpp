/*
 * Loads sound files into memory and plays them through SDL_mixer, keeping its own record of which
 * clip last started on each mixer channel. A ChannelId is an index into clips_, while mixerOwner_
 * is indexed by mixer channel, and almost every operation goes from the first to the second.
 * create() must succeed before anything else, and loadClip() supplies the ids that the play, pause
 * and stop calls take. Volume changes are stored first and then pushed to the channels still
 * sounding, so later plays pick them up too.
 */
#include "gfx/sdl_audio_output.h"

#include <unistd.h>

#include <cstdlib>

#include <SDL.h>
#include <SDL_mixer.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "gfx/audio_levels.h"

namespace kop::gfx {

using platform::AudioBus;
using platform::ChannelId;
using platform::kNoChannel;

namespace {

// Plays a clip faster or slower by resampling it once at load time: SDL_mixer has no
// pitch control, and a pitch only ever belongs to one sound entry.
Mix_Chunk* repitch(Mix_Chunk* chunk, float pitch) {
  // Treats the samples as if recorded at freq * pitch and converts them back to freq: at 44100 Hz,
  // pitch 2 gives a source rate of 88200, so half as many samples remain and the clip runs twice
  // as fast. Any failure returns the original chunk unchanged. Success frees it, so the caller
  // must keep only the returned pointer.
  int freq = 0, channels = 0;
  Uint16 format = 0;
  if (!Mix_QuerySpec(&freq, &format, &channels)) return chunk;
  int fromRate = static_cast<int>(std::lround(static_cast<float>(freq) * pitch));
  SDL_AudioCVT cvt;
  if (fromRate <= 0 || SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(channels), fromRate, format,
                                         static_cast<Uint8>(channels), freq) <= 0)
    return chunk;
  cvt.len = static_cast<int>(chunk->alen);
  // SDL_ConvertAudio works in place and may need more room than the input while converting, hence
  // len_mult.
  cvt.buf = static_cast<Uint8*>(SDL_malloc(static_cast<size_t>(cvt.len) * cvt.len_mult));
  if (!cvt.buf) return chunk;
  std::memcpy(cvt.buf, chunk->abuf, chunk->alen);
  if (SDL_ConvertAudio(&cvt) != 0) {
    SDL_free(cvt.buf);
    return chunk;
  }
  auto* out = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
  if (!out) {
    SDL_free(cvt.buf);
    return chunk;
  }
  // Marks the samples as owned by the chunk, so Mix_FreeChunk releases the buffer along with it.
  out->allocated = 1;
  out->abuf = cvt.buf;
  out->alen = static_cast<Uint32>(cvt.len_cvt);
  out->volume = MIX_MAX_VOLUME;
  Mix_FreeChunk(chunk);
  return out;
}

}  // namespace

namespace {
// Without a sound server SDL falls back to ALSA, whose library prints a page of errors when there is no
// sound card either. Pick the driver here instead: a sound server when one answers, ALSA only where a
// card exists; nothing at all otherwise, so the caller reports it in one line.
bool pickAudioDriver(std::string& error) {
  // An explicitly chosen driver skips the probing below, even when no sound device exists.
  if (const char* chosen = std::getenv("SDL_AUDIODRIVER"); chosen && *chosen) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string dir = runtime && *runtime ? runtime : "";
  auto exists = [](const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; };
  if (exists(dir + "/pipewire-0") || exists(dir + "/pulse/native") || std::getenv("PULSE_SERVER")) return true;
  if (exists("/dev/snd/controlC0")) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "alsa");
    return true;
  }
  error = "no sound device found";
  return false;
}
}  // namespace

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::create(const SdlAudioDef& def, std::string& error) {
  if (!pickAudioDriver(error)) return nullptr;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("cannot start SDL audio: ") + SDL_GetError();
    return nullptr;
  }
  // Stereo output with a buffer of 1024 sample frames, about 23 ms at 44100 Hz.
  if (Mix_OpenAudio(def.frequency, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    error = std::string("cannot open the audio device: ") + Mix_GetError();
    // No object exists yet whose destructor could balance the SDL_InitSubSystem call above.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  std::unique_ptr<SdlAudioOutput> out(new SdlAudioOutput());
  out->def_ = def;
  out->opened_ = true;
  // Leaves at least one channel for effects: 32 channels with 4 music tracks leave 28, while 2
  // with 4 are raised to 5. The owner table takes its size from the count SDL_mixer actually
  // allocated.
  int channels = Mix_AllocateChannels(std::max(def.mixChannels, def.maxMusicTracks + 1));
  out->mixerOwner_.assign(channels, kNoChannel);
  // Music tracks take the first channels; effects only ever play on the rest.
  Mix_ReserveChannels(def.maxMusicTracks);
  return out;
}

SdlAudioOutput::~SdlAudioOutput() {
  if (!opened_) return;
  // Playback stops before the samples it reads are freed, and the mixer closes before the audio
  // subsystem is released.
  Mix_HaltChannel(-1);
  for (auto& c : clips_)
    if (c.chunk) Mix_FreeChunk(c.chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Returns null for kNoChannel and any id out of range, which turns calls on a sound that failed to
// load into no-ops. The pointer holds only until the next loadClip(), since growing clips_ may
// move its elements.
SdlAudioOutput::Clip* SdlAudioOutput::clip(ChannelId id) {
  return id >= 0 && id < static_cast<int>(clips_.size()) ? &clips_[id] : nullptr;
}
const SdlAudioOutput::Clip* SdlAudioOutput::clip(ChannelId id) const {
  return id >= 0 && id < static_cast<int>(clips_.size()) ? &clips_[id] : nullptr;
}

Mix_Chunk* SdlAudioOutput::loadChunk(const platform::ChannelDef& def) {
  namespace fs = std::filesystem;
  if (def.clip.empty()) return nullptr;
  // The clip is a path under the content folder without extension; a bare sound name
  // (or a path whose folder does not exist) is looked up in the sounds folder.
  std::vector<std::string> candidates = {
      def_.contentDir + "/" + def.clip + ".wav",
      def_.contentDir + "/sounds/" + fs::path(def.clip).filename().string() + ".wav"};
  // The first existing file decides the result: if it cannot be decoded, the second candidate is
  // not tried.
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) {
      spdlog::warn("cannot load sound {}: {}", path, Mix_GetError());
      return nullptr;
    }
    // A pitch within 0.001 of 1 is not worth resampling, and zero or negative values leave the
    // clip as it is.
    if (std::fabs(def.pitch - 1.0f) > 0.001f && def.pitch > 0.0f) chunk = repitch(chunk, def.pitch);
    return chunk;
  }
  spdlog::warn("missing sound file for clip \"{}\" (tried {} and {})", def.clip, candidates[0], candidates[1]);
  return nullptr;
}

ChannelId SdlAudioOutput::loadClip(const platform::ChannelDef& def) {
  Mix_Chunk* chunk = loadChunk(def);
  // A failed load uses up neither an id nor a reserved music channel.
  if (!chunk) return kNoChannel;
  Clip c;
  c.def = def;
  c.chunk = chunk;
  c.volume = std::clamp(def.volume, 0.0f, 1.0f);
  if (def.bus == AudioBus::Music) {
    // With 4 reserved channels the first four tracks get 0 to 3 and a fifth gets 3 again, so
    // starting it cuts off the fourth.
    if (nextMusicChannel_ >= def_.maxMusicTracks) {
      // More tracks than reserved channels: later tracks share the last one.
      spdlog::warn("more music tracks than reserved mixer channels; \"{}\" shares one", def.clip);
      c.musicChannel = def_.maxMusicTracks - 1;
    } else {
      c.musicChannel = nextMusicChannel_++;
    }
  }
  clips_.push_back(c);
  return static_cast<ChannelId>(clips_.size() - 1);
}

int SdlAudioOutput::mixVolume(ChannelId id) const { return gainToMixVolume(effectiveGain(id)); }

// Multiplies three linear factors: volume 0.8, bus gain 0.5 and master 0.5 give 0.2. The final
// clamp keeps a bus raised above 0 dB from pushing the result past full volume.
float SdlAudioOutput::effectiveGain(ChannelId id) const {
  const Clip* c = clip(id);
  if (!c) return 0;
  float bus = decibelsToGain(c->def.bus == AudioBus::Music ? musicDb_ : effectsDb_);
  return std::clamp(c->volume * bus * master_, 0.0f, 1.0f);
}

// One effect can sound on several channels at once, so the whole table is scanned. An effect that
// ends by itself leaves its owner entry behind, which is why Mix_Playing is asked as well.
void SdlAudioOutput::apply(ChannelId id) {
  for (size_t ch = 0; ch < mixerOwner_.size(); ++ch)
    if (mixerOwner_[ch] == id && Mix_Playing(static_cast<int>(ch))) Mix_Volume(static_cast<int>(ch), mixVolume(id));
}

void SdlAudioOutput::applyAll() {
  for (size_t ch = 0; ch < mixerOwner_.size(); ++ch)
    if (mixerOwner_[ch] != kNoChannel && Mix_Playing(static_cast<int>(ch)))
      Mix_Volume(static_cast<int>(ch), mixVolume(mixerOwner_[ch]));
}

void SdlAudioOutput::setVolume(ChannelId id, float volume) {
  Clip* c = clip(id);
  if (!c) return;
  c->volume = std::clamp(volume, 0.0f, 1.0f);
  apply(id);
}

void SdlAudioOutput::playEffect(ChannelId id) {
  Clip* c = clip(id);
  if (!c) return;
  if (c->musicChannel >= 0) {  // a music entry played as an effect: restart its own channel
    playMusic(id);
    return;
  }
  // Channel -1 lets SDL_mixer pick a free channel outside the reserved ones. A loop count of -1
  // repeats until stopped, 0 plays once.
  int ch = Mix_PlayChannel(-1, c->chunk, c->def.loop ? -1 : 0);
  if (ch < 0) {
    spdlog::debug("no free mixer channel for \"{}\"", c->def.clip);
    return;
  }
  // Replaces any entry left by a finished effect. The volume must be set on each play because the
  // channel still carries the level of its previous clip.
  mixerOwner_[ch] = id;
  Mix_Volume(ch, mixVolume(id));
}

void SdlAudioOutput::stopEffect(ChannelId id) {
  for (size_t ch = 0; ch < mixerOwner_.size(); ++ch)
    if (mixerOwner_[ch] == id) {
      Mix_HaltChannel(static_cast<int>(ch));
      mixerOwner_[ch] = kNoChannel;
    }
}

void SdlAudioOutput::playMusic(ChannelId id) {
  Clip* c = clip(id);
  if (!c) return;
  if (c->musicChannel < 0) {
    playEffect(id);
    return;
  }
  int ch = c->musicChannel;
  // Mix_Playing also counts a paused channel as playing. So a paused track resumes where it
  // stopped, one already sounding carries on without a restart, and anything else starts from the
  // beginning.
  if (mixerOwner_[ch] == id && c->paused && Mix_Playing(ch)) {
    Mix_Resume(ch);
  } else if (!(mixerOwner_[ch] == id && Mix_Playing(ch) && !Mix_Paused(ch))) {
    // A different track sharing this channel loses its position when replaced, so it no longer
    // counts as paused.
    if (mixerOwner_[ch] != kNoChannel && mixerOwner_[ch] != id)
      if (Clip* other = clip(mixerOwner_[ch])) other->paused = false;
    Mix_PlayChannel(ch, c->chunk, c->def.loop ? -1 : 0);
    mixerOwner_[ch] = id;
  }
  c->paused = false;
  Mix_Volume(ch, mixVolume(id));
}

void SdlAudioOutput::pauseMusic(ChannelId id) {
  Clip* c = clip(id);
  // Only the track that currently owns the channel may pause it; otherwise a track sharing that
  // channel would silence the other.
  if (!c || c->musicChannel < 0 || mixerOwner_[c->musicChannel] != id) return;
  Mix_Pause(c->musicChannel);
  c->paused = true;
}

void SdlAudioOutput::stopMusic(ChannelId id) {
  Clip* c = clip(id);
  if (!c) return;
  if (c->musicChannel < 0) {
    stopEffect(id);
    return;
  }
  if (mixerOwner_[c->musicChannel] == id) {
    Mix_HaltChannel(c->musicChannel);
    mixerOwner_[c->musicChannel] = kNoChannel;
  }
  c->paused = false;
}

void SdlAudioOutput::setBusLevelDb(AudioBus bus, float decibels) {
  // NaN is replaced first because std::max would return it unchanged and it would then spread into
  // every gain.
  if (std::isnan(decibels)) decibels = kSilentDecibels;
  (bus == AudioBus::Music ? musicDb_ : effectsDb_) = std::max(decibels, kSilentDecibels);
  applyAll();
}

void SdlAudioOutput::setMasterVolume(float volume) {
  master_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  applyAll();
}

float SdlAudioOutput::busLevelDb(AudioBus bus) const { return bus == AudioBus::Music ? musicDb_ : effectsDb_; }

int SdlAudioOutput::musicMixVolume(ChannelId id) const {
  const Clip* c = clip(id);
  if (!c || c->musicChannel < 0 || mixerOwner_[c->musicChannel] != id || !Mix_Playing(c->musicChannel)) return -1;
  // A volume of -1 only queries the channel. A paused track still reports its level here, since
  // Mix_Playing holds for it.
  return Mix_Volume(c->musicChannel, -1);
}

bool SdlAudioOutput::isMusicPlaying(ChannelId id) const {
  const Clip* c = clip(id);
  return c && c->musicChannel >= 0 && mixerOwner_[c->musicChannel] == id && Mix_Playing(c->musicChannel) &&
         !Mix_Paused(c->musicChannel);
}

bool SdlAudioOutput::isMusicPaused(ChannelId id) const {
  const Clip* c = clip(id);
  return c && c->musicChannel >= 0 && mixerOwner_[c->musicChannel] == id && c->paused;
}

int SdlAudioOutput::soundingEffects(ChannelId id) const {
  int n = 0;
  for (size_t ch = 0; ch < mixerOwner_.size(); ++ch)
    if (mixerOwner_[ch] == id && Mix_Playing(static_cast<int>(ch))) ++n;
  return n;
}

}  // namespace kop::gfx
