#pragma once
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/status.h"

namespace kop::engine {

// One animation: frame indices into the set's sprite sheet, played at `fps`.
struct AnimationClip {
  std::vector<int> frames;
  float fps = 8;
  bool loop = true;
};

// The idle/run/dash/fall animations of one character or pet, drawn from one sprite sheet. Shared by every
// animator that uses it (hold it by shared_ptr; sets are never changed once built).
struct AnimationSet {
  std::string name;   // e.g. "characters/POL01"
  std::string sheet;  // sprite sheet art reference, e.g. "characters/POL01"
  int frameWidth = 64, frameHeight = 64;
  std::map<std::string, AnimationClip, std::less<>> clips;  // "idle", "run", "dash", "fall"

  const AnimationClip* clip(std::string_view clipName) const;

  // The standard sheet: rows idle, run, dash, fall, `framesPerRow` frames each (row-major frame indices).
  static std::shared_ptr<const AnimationSet> standard(std::string name, int framesPerRow = 4, float fps = 8);
  // From data: {"name": "...", "sheet": "...", "frameWidth": 64, "frameHeight": 64,
  //             "clips": {"idle": {"frames": [0,1,2,3], "fps": 8, "loop": true}, ...}}
  // "sheet" defaults to "name"; a missing "clips" gives the standard layout.
  static std::shared_ptr<const AnimationSet> fromJson(const nlohmann::json& j, Status* status = nullptr);
};

}  // namespace kop::engine
