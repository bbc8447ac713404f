#pragma once
// Taking a side in the lobby: the side pick buttons, the random side, the swap from a slot menu and the
// character button. Taking a side writes the player's "Role" and "DoneSelectRole", stores "CurrentTeam"
// and creates the local avatar at the waiting point with the character the player chose last.
#include "engine/handle.h"
#include "engine/signal.h"
#include "match/lobby_util.h"

namespace kop::engine {
class GameObject;
}

namespace kop::match {

class MatchScene;
class MatchPhase;
class LobbySlots;
struct MapPoints;

class SidePick {
 public:
  SidePick(const MatchScene& scene, const MatchPhase& phase, LobbySlots& slots, const MapPoints& points)
      : scene_(scene), phase_(phase), slots_(slots), points_(points) {}

  void take(E_Team side);
  void takeRandom();
  void swapTo(E_Team side);  // asks the local avatar to change sides
  void openCharacterChange();
  // Back in the room after a lost connection, the player's avatar is there already: it becomes the local
  // player again, on its side. False when there is none (or a local player already).
  bool adoptReturningAvatar();
  bool returned() const { return returned_; }  // this lobby took back an avatar from before a lost link
  const engine::ObjectHandle& localPlayer() const { return localPlayer_; }

  // The emote wheel and the character selection screen learn the side and the new avatar; 1 s later the
  // selection screen rebuilds its list for that side.
  engine::Signal<E_Team, engine::ObjectHandle> onSideTaken;
  engine::Signal<E_Team> onCharacterListRebuild;

 private:
  void applyCharacterChoice(engine::GameObject& avatarObj, E_Team side);
  const MatchScene& scene_;
  const MatchPhase& phase_;
  LobbySlots& slots_;
  const MapPoints& points_;
  engine::ObjectHandle localPlayer_;
  bool returned_ = false;
};

}  // namespace kop::match
