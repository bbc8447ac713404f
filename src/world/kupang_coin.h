#pragma once
// KupangCoin: the in-match coin ("KupangCoin" resource). The master client creates coins (the waves, the
// burst of a falling player); any avatar that touches one picks it up and the coin's owner alone adds the
// kupang to the toucher's statistics (`AddKupang(1)`, buffered), so a coin counts once however many
// clients see the touch. A client other than the owner that sees a touch hides its copy and tells the owner
// (`CatchKupang`), which checks the toucher as it sees it and awards the coin if it is still there.
#include <string_view>

#include "core/vec.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client

namespace kop::world {

inline constexpr std::string_view kKupangCoinResource = "KupangCoin";
inline constexpr float kCoinGlideSeconds = 1.0f;
inline constexpr float kCoinTriggerRadius = 0.4f;

class KupangCoin : public engine::Component {
 public:
  explicit KupangCoin(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "KupangCoin"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void start() override;
  void update() override;
  void onTriggerEnter(engine::Collider& other) override;

  // The creating client glides the coin from where it was created to `target` over one second.
  void glideTo(Vec3 target);
  void CatchKupang(int toucherViewId);

  bool taken() const { return doneAdd_; }
  int amount() const { return amount_; }

 private:
  client::NetView* view() const;
  bool mayTake(const engine::GameObject& toucher) const;
  void award(engine::GameObject& toucher);
  void hidePictures();
  void glint();

  client::ClientContext& ctx_;
  int amount_ = 1;  // a pickup always adds one
  bool doneAdd_ = false;
  Vec3 newPlace_;
  Vec3 glideFrom_;
  float glideTime_ = -1;  // < 0: not gliding
  bool candyLook_ = false;
};

// Registers "KupangCoin" with the context's resources.
void registerKupangCoinTemplate(client::ClientContext& ctx);

}  // namespace kop::world
