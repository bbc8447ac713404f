#pragma once
// AvatarFootsteps: the avatar's per-object sound trigger on its sprite child. The run animation steps twice
// per cycle (its first frame and its middle one); each step plays one of the footstep sounds, on the local
// player's own avatar only, so a room of runners is not a room of footsteps.
#include <memory>

#include "engine/component.h"
#include "ui/sound_fx.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

class AvatarFootsteps : public engine::Component {
 public:
  explicit AvatarFootsteps(client::ClientContext& ctx) : ctx_(ctx) {}

  std::string_view typeName() const override { return "AvatarFootsteps"; }
  void describe(nlohmann::json& out) const override;

  void awake() override;
  void start() override;
  void lateUpdate() override;

  ui::SoundFX* sounds() { return sounds_.get(); }

 private:
  bool isLocalPlayer() const;
  client::ClientContext& ctx_;
  std::unique_ptr<ui::SoundFX> sounds_;
  long long lastStep_ = -1;  // the run cycle's last step that sounded; -1 while not running
  int steps_ = 0;
};

}  // namespace kop::avatar
