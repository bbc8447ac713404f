#pragma once
// PlayerCardManager: the portrait of the main menu's player card and its chooser (one per menu scene, the
// context's single instance). The portrait is a character head from the police, robber and special lists,
// remembered by code in "PortraitID" and by its place in the chooser in "PortraitIndex". The chooser offers
// every regular police and robber character not marked temporarily disabled, and the two special looks to
// privileged accounts.
//
// Nodes under "CanvasRoot/SafeAreaUI/P_MainMenu/PlayerCardGroup": the card's "PlayerCard/Portrait" (outside)
// and the chooser "PortraitPicker" with "InsidePortrait", "PortraitContent" and the button template
// "PortraitBtnTemplate" (made bare when the layout lacks them).
// Operations: "PlayerCardManager.DisplayIcon", "PlayerCardManager.SetPortrait INDEX CODE".
#include <string>
#include <vector>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}
namespace kop::economy {
struct SO_AnimatorVariant;
}
namespace kop::engine {
class UiNode;
}

namespace kop::match {

inline constexpr const char* kPlayerCardGroupPath = "CanvasRoot/SafeAreaUI/P_MainMenu/PlayerCardGroup";

// One chooser button.
struct PortraitBtn {
  int btnIndex = 0;
  std::string btnCode;
};

class PlayerCardManager : public engine::Component {
 public:
  explicit PlayerCardManager(client::ClientContext& ctx);
  ~PlayerCardManager() override;
  std::string_view typeName() const override { return "PlayerCardManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void start() override;

  void SearchIcon();   // shows the stored portrait on both images
  void DisplayIcon();  // fills the chooser, once until asked to rebuild
  void SetPortrait(int index, const std::string& code);

  const economy::SO_AnimatorVariant* policeVariantSO = nullptr;
  const economy::SO_AnimatorVariant* robberVariantSO = nullptr;
  const economy::SO_AnimatorVariant* specialPoliceVariantSO = nullptr;
  const economy::SO_AnimatorVariant* specialRobberVariantSO = nullptr;
  bool found = false;
  bool doneSearch = false;
  bool doneInstantiate = false;
  int selectedIndex = 0;
  std::vector<PortraitBtn> buttons;  // as shown in the chooser, in order

  engine::UiNode* outsidePortrait() const;
  engine::UiNode* insidePortrait() const;
  engine::UiNode* portraitContent() const;

 private:
  void showPortrait(const std::string& icon);
  void fadeButtons(float duration);
  bool privileged() const;
  engine::UiNode* node(const std::string& relative) const;
  client::ClientContext& ctx_;
  bool registered_ = false;
};

// Adds the chooser to the menu scene.
PlayerCardManager& addPlayerCardManager(client::ClientContext& ctx);

}  // namespace kop::match
