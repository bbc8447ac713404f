/*
 * Moves voice samples between SDL's audio thread and the threads calling read() and play(). Each
 * device has a callback that SDL runs by itself, so the sample queues are touched only under the
 * object's mutex. Capture opens paused and fills its queue once setActive(true) is called;
 * playback starts at once and outputs silence while nobody speaks.
 */
#include "gfx/sdl_voice_devices.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace kop::gfx {

namespace {

// A speaker's queue beyond this (the device fell behind) drops its oldest samples: late speech is worse
// than a skipped syllable.
constexpr size_t kMaxQueuedSamples = platform::kVoiceSampleRate / 4;

SDL_AudioSpec voiceSpec(SDL_AudioCallback callback, void* self) {
  SDL_AudioSpec want{};
  want.freq = platform::kVoiceSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = uint16_t(platform::kVoiceFrameSamples);
  want.callback = callback;
  want.userdata = self;
  return want;
}

bool initAudio(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  error = SDL_GetError();
  return false;
}

}  // namespace

std::unique_ptr<SdlVoiceCapture> SdlVoiceCapture::open(std::string& error) {
  if (!initAudio(error)) return nullptr;
  std::unique_ptr<SdlVoiceCapture> self(new SdlVoiceCapture());
  SDL_AudioSpec want = voiceSpec(&SdlVoiceCapture::callback, self.get()), have{};
  // The final 0 allows no deviation from the requested format, so the callbacks can rely on mono
  // 16-bit samples and need not look at have.
  self->device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
  if (self->device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return self;  // paused until voice wants the microphone
}

SdlVoiceCapture::~SdlVoiceCapture() {
  // When opening failed, open() has already released the subsystem, so the destructor must not do
  // it again.
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlVoiceCapture::callback(void* raw, uint8_t* stream, int len) {
  auto* self = static_cast<SdlVoiceCapture*>(raw);
  const auto* samples = reinterpret_cast<const int16_t*>(stream);
  std::lock_guard lock(self->mutex_);
  // len counts bytes and a sample takes two, so 640 bytes add 320 samples.
  self->recorded_.insert(self->recorded_.end(), samples, samples + len / 2);
  while (self->recorded_.size() > kMaxQueuedSamples) self->recorded_.pop_front();
}

bool SdlVoiceCapture::read(std::span<int16_t> frame) {
  std::lock_guard lock(mutex_);
  // All or nothing: with 300 samples waiting, a request for 320 takes none and they stay queued
  // for a later call.
  if (recorded_.size() < frame.size()) return false;
  std::copy_n(recorded_.begin(), frame.size(), frame.begin());
  recorded_.erase(recorded_.begin(), recorded_.begin() + long(frame.size()));
  return true;
}

void SdlVoiceCapture::setActive(bool active) {
  // Pausing comes before clearing, so no callback can refill the queue with old speech. It is done
  // without holding mutex_, because SDL holds the device lock while the callback waits for that
  // mutex, and the two could deadlock.
  SDL_PauseAudioDevice(device_, active ? 0 : 1);
  if (!active) {
    std::lock_guard lock(mutex_);
    recorded_.clear();
  }
}

std::unique_ptr<SdlVoicePlayback> SdlVoicePlayback::open(std::string& error) {
  if (!initAudio(error)) return nullptr;
  std::unique_ptr<SdlVoicePlayback> self(new SdlVoicePlayback());
  SDL_AudioSpec want = voiceSpec(&SdlVoicePlayback::callback, self.get()), have{};
  self->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (self->device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(self->device_, 0);
  return self;
}

SdlVoicePlayback::~SdlVoicePlayback() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlVoicePlayback::play(const std::string& speaker, std::span<const int16_t> frame) {
  std::lock_guard lock(mutex_);
  auto& q = queues_[speaker];
  q.insert(q.end(), frame.begin(), frame.end());
  while (q.size() > kMaxQueuedSamples) q.pop_front();
}

void SdlVoicePlayback::callback(void* raw, uint8_t* stream, int len) {
  auto* self = static_cast<SdlVoicePlayback*>(raw);
  auto* out = reinterpret_cast<int16_t*>(stream);
  const size_t n = size_t(len) / 2;
  // Starts from silence, so speakers can be added on top and a queue that runs short leaves the
  // rest quiet.
  std::memset(stream, 0, size_t(len));
  std::lock_guard lock(self->mutex_);
  for (auto it = self->queues_.begin(); it != self->queues_.end();) {
    auto& q = it->second;
    const size_t take = std::min(n, q.size());
    // Sums in int and clamps: 30000 + 10000 becomes 32767 instead of wrapping to a negative
    // sample.
    for (size_t i = 0; i < take; ++i) out[i] = int16_t(std::clamp(int(out[i]) + int(q[i]), -32768, 32767));
    q.erase(q.begin(), q.begin() + long(take));
    // Dropping drained queues keeps the map from growing with speakers who have gone silent;
    // play() creates the entry again.
    it = q.empty() ? self->queues_.erase(it) : std::next(it);
  }
}

}  // namespace kop::gfx
