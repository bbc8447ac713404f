#pragma once
// A small map built in code for tests that must not depend on the content's maps: a walled 40 x 24 unit
// room with a waiting point, three spawn points per side, a jail and its jail point. A test hands it to a
// client through ClientContextDef::maps.
#include "client/context.h"
#include "engine/tiled_map.h"

namespace kop::test {

engine::TiledMap testMap();
// Every map scene gets the test map.
client::MapSource testMapSource();

}  // namespace kop::test
