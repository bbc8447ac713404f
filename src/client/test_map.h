#pragma once
// A small map built in code, used for map scenes whose Tiled file is absent (and by tests): a walled
// 40 x 24 unit room with a waiting point, three spawn points per side, a jail and its jail point.
#include "engine/tiled_map.h"

namespace kop::client {

engine::TiledMap builtInTestMap();

}  // namespace kop::client
