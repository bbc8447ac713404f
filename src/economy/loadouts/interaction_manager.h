#pragma once
// InteractionManager: the three loadouts in play (four police phrases, four robber phrases, four emotes),
// one per client and kept for its life. Filled from the cached profile one second after each profile load;
// the editors change it slot by slot and save it whole; the emote wheel reads it.
#include <string>
#include <vector>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::economy {

class InteractionManager : public engine::Component {
 public:
  explicit InteractionManager(client::ClientContext& ctx) : ctx_(ctx) {}
  ~InteractionManager() override;

  std::string_view typeName() const override { return "InteractionManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  // Copies entries 0..3 of the profile's three loadouts.
  void AssignSlotList();
  void ClearInteraction();
  // "PoliceQuickChat", "RobberQuickChat" or "Emote"; slot 0..3. Anything else changes nothing.
  void UpdateSlot(const std::string& category, int slot, const std::string& code);
  void SavePoliceQuickchat();
  void SaveRobberQuickchat();
  void SaveEmoteList();

  std::vector<std::string> currentPoliceChat;
  std::vector<std::string> currentRobberChat;
  std::vector<std::string> currentEmoteList;

 private:
  client::ClientContext& ctx_;
  bool registered_ = false;
};

// The client's loadout holder, created (and kept across scene loads) on first use.
InteractionManager& interactionManager(client::ClientContext& ctx);

}  // namespace kop::economy
