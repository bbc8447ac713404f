#pragma once
// FlashbangEffect: the white flash over this client's screen when its player's avatar is blinded (one per
// client, a controller of the map scene). A flash fades in, stays, and fades out; a second flash while one
// shows restarts the stay time and the sound without a new fade-in.
#include <nlohmann/json_fwd.hpp>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

inline constexpr const char* kFlashOverlayPath = "CanvasRoot/FlashOverlay";

class FlashbangEffect : public engine::Component {
 public:
  explicit FlashbangEffect(client::ClientContext& ctx) : ctx_(ctx) {}
  ~FlashbangEffect() override;
  std::string_view typeName() const override { return "FlashbangEffect"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void update() override;

  void Explode();

  float fadeInDuration = 0.15f;
  float stayDuration = 2.0f;
  float fadeOutDuration = 1.0f;
  float stayTimer = 0;
  bool explode = false;

 private:
  void setAlpha(float a);
  float alpha() const;
  client::ClientContext& ctx_;
  float fadeFrom_ = 0, fadeTo_ = 0, fadeTime_ = 0, fadeDuration_ = 0;
  int flashes_ = 0;
};

// Adds the flash overlay and its controller to a map scene.
void addFlashbangEffect(client::ClientContext& ctx);

}  // namespace kop::avatar
