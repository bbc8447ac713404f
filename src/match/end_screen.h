#pragma once
// EndScreen2: the end-of-match screen (content/ui/end_screen.json under "CanvasRoot/SafeAreaUI"). It shows
// whether the local player's side won, the local player's achievements with what each earned, every player
// of the room ranked by points, the MVP of the winning side, and the reload countdown that the match
// controller writes. The points shown are `totalPoint` (boost included); the MVP bonus is paid, not shown.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}
namespace kop::avatar {
class PlayerStatisticNet;
}
namespace kop::engine {
class UiNode;
class GameObject;
}  // namespace kop::engine

namespace kop::match {

inline constexpr const char* kEndScreenPath = "CanvasRoot/SafeAreaUI/EndScreen2";

struct PlayerTotalPointDetails {
  std::string name;     // nickname
  std::string imgIcon;  // head picture
  engine::ObjectHandle playerGO;
  int totalPoint = 0;
};

// One achievement row as shown: a tick box or a number.
struct ScoreChecklist {
  std::string code;
  std::string achievementName;
  bool isToogleType = true;
  bool ticked = false;
  bool hasNumber = false;
  int number = 0;
};

// The head picture of an avatar: entry 0 of its side's special list for a special character, else its
// regular entry; empty when the lists do not have it.
std::string headPicture(const engine::GameObject& avatar);

class EndScreen2 : public engine::Component {
 public:
  explicit EndScreen2(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "EndScreen2"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  // Fills and shows the screen for the local player's avatar, with the MVP of the winning side (empty when
  // none). Runs again from scratch when called again.
  void Show(engine::ObjectHandle localPlayer, engine::ObjectHandle mvpAvatar);
  void SetCountdownText(const std::string& text);

  std::string roleWinLoseImg;  // "policeWin", "policeLose", "robberWin" or "robberLose"
  bool boostShown = false;
  bool botMatchNote = false;  // a match with bots: the no-payout note shows
  std::vector<ScoreChecklist> checklist;
  std::vector<PlayerTotalPointDetails> toSortGO, toDisplayGO;
  int totalScore = 0;
  bool mvpShown = false;

 private:
  engine::UiNode* node(const std::string& relative) const;
  void buildChecklist(const avatar::PlayerStatisticNet* stats, bool iAmPolice, bool myTeamWon);
  void showRanking();
  void showMvp();
  void addChecklistRow(const ScoreChecklist& row, int index);
  void addScoreRow(const PlayerTotalPointDetails& entry, int index, bool hidden);
  client::ClientContext& ctx_;
  engine::ObjectHandle weAreThePlayer_;
  engine::ObjectHandle playerMVPGO_;
};

}  // namespace kop::match
