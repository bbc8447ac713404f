#pragma once
// ItemBox: the networked item box ("ItemBox" resource) that the master client's spawner puts out. The first
// avatar with an empty slot to touch it receives one random item of its side's list (decided on that
// player's own client); the box's owner then removes it from every client. Touches by anything but an avatar
// (walls, zones on the floor) are ignored.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::match {

inline constexpr const char* kItemBoxResource = "ItemBox";
inline constexpr float kItemBoxIdleDelay = 1.0f;

// What each side can find in a box: every name is equally likely, a name listed twice twice as likely.
extern const std::vector<std::string> kRobberBoxItems;
extern const std::vector<std::string> kPoliceBoxItems;

class ItemBox : public engine::Component {
 public:
  explicit ItemBox(client::ClientContext& ctx)
      : robberItems(kRobberBoxItems), policeItems(kPoliceBoxItems), ctx_(ctx) {}
  std::string_view typeName() const override { return "ItemBox"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void start() override;
  void onTriggerEnter(engine::Collider& other) override;
  // Sent to the box's owner by the client whose avatar took the box.
  void TakeItemBox(int takerViewId);

  bool doneAdd = false;
  std::vector<std::string> robberItems;
  std::vector<std::string> policeItems;

 private:
  client::ClientContext& ctx_;
  std::string gave_;  // the item this client put into its own player's slot
};

void registerItemBoxTemplate(client::ClientContext& ctx, float life);

}  // namespace kop::match
