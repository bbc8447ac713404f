#pragma once
// GoldenBox ("GoldenBox" resource): put out on request by an account of the golden-box setting (its button,
// `GoldenBoxBtn.ButtonPressed`), it shrinks away `cooldown` seconds after its creation unless someone touches
// it first. Each client hides it at the first touch; the toucher's own client runs the claim: a signed-in
// player gets a one-time code from the cloud service, sees it in the golden-box pop-up and sends the claim
// form; a guest sees "-----" and nothing is sent.
#include <string>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client
namespace kop::avatar {
class PlayerControllerNet;
}

namespace kop::world {

inline constexpr const char* kGoldenBoxResource = "GoldenBox";
inline constexpr const char* kGoldenBoxPopupPath = "CanvasRoot/SafeAreaUI/GoldenBoxPopup";
inline constexpr const char* kGuestCode = "-----";

class GoldenBox : public engine::Component {
 public:
  explicit GoldenBox(client::ClientContext& ctx) : ctx_(ctx) {}
  ~GoldenBox() override;
  std::string_view typeName() const override { return "GoldenBox"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void start() override;
  void update() override;
  void onTriggerEnter(engine::Collider& other) override;

  // The creator's life of the box.
  void startLife();
  bool canDestroy() const { return canDestroy_; }
  float timer() const { return timer_; }
  const std::string& claimState() const { return claimState_; }

  float cooldown = 10;

 private:
  client::NetView* view() const;
  void claim(avatar::PlayerControllerNet& toucher);
  void shrinkAway();
  void hidePictures();

  client::ClientContext& ctx_;
  bool doneAdd_ = false;
  bool canDestroy_ = false;
  float timer_ = 0;
  bool registered_ = false;
  std::string claimState_ = "none";  // none, guest, requesting, posting, posted, failed
};

// The golden-box pop-up: name, picture, code and the message for a member or a guest.
void showGoldenBoxPopup(client::ClientContext& ctx, const std::string& name, const std::string& picture,
                        const std::string& code, bool isGuest);

// Puts a golden box out at one of the map's item points; false outside a running match.
bool spawnGoldenBox(client::ClientContext& ctx);

// The golden-box button's operation ("GoldenBoxBtn.ButtonPressed"): in a match the first press puts a box
// out and removes the button; in the lobby it says "CANNOTSPAWNLOBBY" and keeps it.
class GoldenBoxBtn : public engine::Component {
 public:
  explicit GoldenBoxBtn(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "GoldenBoxBtn"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void ButtonPressed();

 private:
  client::ClientContext& ctx_;
  bool donePressed_ = false;
};

void registerGoldenBoxTemplate(client::ClientContext& ctx);

}  // namespace kop::world
