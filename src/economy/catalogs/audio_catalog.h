#pragma once
// Named sounds: the effects list and the music playlist are each one SO_AudioPreset.
#include <string>

#include "economy/catalogs/catalog_list.h"
#include "platform/audio.h"

namespace kop::economy {

struct Sound {
  std::string name;  // what callers ask for
  platform::AudioBus audioMixerGroup = platform::AudioBus::Effects;
  std::string clip;     // e.g. "sounds/PS_UI_Dash"
  float volume = 1.0f;  // base volume, 0 to 1
  float pitch = 1.0f;
  bool loop = false;
};

inline const std::string& catalogCode(const Sound& e) { return e.name; }

struct SO_AudioPreset {
  CatalogList<Sound> sounds;
};

}  // namespace kop::economy
