#pragma once
// The object types of the game's Tiled maps (content/maps), as the engine's map builder takes them.
#include "engine/map_vocabulary.h"

namespace kop::client {

engine::MapVocabulary gameMapVocabulary();

}  // namespace kop::client
