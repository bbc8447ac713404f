#pragma once
// The lobby's places: one slot button per place and side (the room size sets how many), filled from the
// avatars in the scene on every refresh; the side counts on the side pick buttons; the slot menus' actions
// on other players (kick, hand the host over) and the quick-chat bubbles over the slots.
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/signal.h"
#include "match/button_avatar.h"
#include "match/lobby_util.h"

namespace kop::engine {
class GameObject;
}

namespace kop::test {
struct MatchRigging;  // tests put a match into a given moment
}

namespace kop::match {

class MatchScene;
class MatchPhase;

class LobbySlots final : public SlotActions {
  friend struct test::MatchRigging;

 public:
  LobbySlots(const MatchScene& scene, const MatchPhase& phase, int robberPlaces, int policePlaces);

  // The room's size decides the places when it is within 2..10.
  void fitRoomSize(int maxPlayers);
  int places(E_Team side) const { return side == E_Team::POLICE ? policePlaces_ : robberPlaces_; }
  // One empty slot per place under the slot template's copies.
  void build();

  // Refills the slots from the scene, at once or after `delay` seconds.
  void refresh(float delay);
  // The side pick buttons: "n / places" or "FULL", and whether they can be pressed.
  void updateSideCounts();
  bool allPlacesFilled() const;
  // While the start counts down the slot menus stay shut.
  void lock(bool locked);
  ButtonAvatar* slotAt(E_Team side, int index) const;
  void showQuickchat(E_Team side, int index, const std::string& text);
  void closeQuickchat(E_Team side, int index);
  // The talking icon of every slot whose name label shows `name`.
  void showTalking(const std::string& name, bool isTalking);

  // Whether a robber avatar carries the bag (its slot's mark).
  std::function<bool(const engine::GameObject&)> carriesMoneybag;
  // Where the swap button sends the local avatar.
  std::function<void(E_Team)> requestSwap;
  // After each refresh: whether a place is still free.
  engine::Signal<bool> onRefreshed;
  // After a refresh on the master client during a match.
  engine::Signal<> onMasterRefreshInMatch;

  void describe(nlohmann::json& out) const;

  // SlotActions.
  void closeAllMenus() override;
  void swapTo(E_Team side) override;
  void kick(ButtonAvatar& slot) override;
  void makeHost(ButtonAvatar& slot) override;

 private:
  using Slots = std::vector<std::unique_ptr<ButtonAvatar>>;
  const Slots& list(E_Team side) const { return side == E_Team::POLICE ? police_ : robbers_; }
  void refreshNow();
  size_t fill(Slots& slots, E_Team side);

  const MatchScene& scene_;
  const MatchPhase& phase_;
  int robberPlaces_, policePlaces_;
  Slots robbers_, police_;
  int refreshSerial_ = 0;
  // Reported in snapshots, so that scripts can wait for the lobby to have redrawn.
  int refreshRequests_ = 0;
  int menuCloses_ = 0;
};

}  // namespace kop::match
