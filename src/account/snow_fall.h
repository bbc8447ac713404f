#pragma once
// The Christmas snowfall of the map scenes. SnowFallEnabler looks 2 s after the scene starts: with the
// remote switch on (preference "CristmasEvent" = "true") it starts the snowfall, otherwise it stops it, and
// `enable` records which. SnowFall keeps a few dozen flakes drifting down across the camera's view, above the
// map and below the screens.
#include <vector>

#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}

namespace kop::account {

class SnowFall : public engine::Component {
 public:
  std::string_view typeName() const override { return "SnowFall"; }
  void describe(nlohmann::json& out) const override;
  void update() override;

  void Play();
  void Stop();
  bool playing() const { return playing_; }

  int flakeCount = 48;

 private:
  struct Flake {
    engine::ObjectHandle object;
    Vec2 offset;  // from the camera, in world units
    float speed = 1, sway = 0;
  };
  void place(Flake& f);
  std::vector<Flake> flakes_;
  bool playing_ = false;
  float clock_ = 0;
};

class SnowFallEnabler : public engine::Component {
 public:
  explicit SnowFallEnabler(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "SnowFallEnabler"; }
  void describe(nlohmann::json& out) const override;
  void start() override;

  bool enable = false;

 private:
  client::ClientContext& ctx_;
  bool decided_ = false;
};

// The snowfall and its switch, in a map scene.
void addSnowFall(client::ClientContext& ctx);

}  // namespace kop::account
