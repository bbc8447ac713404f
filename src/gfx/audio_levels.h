#pragma once
// Volume arithmetic shared by the sound output and the settings screens.
// A slider level v in 0..1 drives a mixer bus as 20 * log10(v) decibels; 0.0001 gives
// -80 dB, the floor that means silent. Pure functions: no SDL here.
namespace kop::gfx {

inline constexpr float kSilentLevel = 0.0001f;
inline constexpr float kSilentDecibels = -80.0f;

// 20 * log10(level); levels at or below 0.0001 (including 0 and negatives, which
// would give -inf or NaN) land on the -80 dB floor.
float levelToDecibels(float level);

// Linear gain for a bus value in decibels: -80 dB and below is silence (gain 0);
// boosts above 0 dB are held at unity, the output cannot amplify.
float decibelsToGain(float decibels);

// SDL_mixer's 0..128 integer volume for a linear gain in 0..1.
int gainToMixVolume(float gain);

}  // namespace kop::gfx
