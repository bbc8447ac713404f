// The Tiled map reader on arbitrary JSON text.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/tiled_map.h"

// Parsing runs without exceptions: malformed text comes back discarded and is dropped, so the map
// reader sees well-formed JSON of any shape.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto j = nlohmann::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (j.is_discarded()) return 0;
  kop::engine::TiledMap map;
  (void)kop::engine::parseTiledMap(j, map);
  return 0;
}
