#pragma once
// MenuManager: the main menu scene's controller. The nickname form, room creation (name, size, map, private
// or public) with a fresh room code, joining by code (upper-cased), quick join, the clipboard paste button,
// the feedback link, and the notices about why the last room was left. Its operations are registered by name
// ("MenuManager.CreateRoom", ...) for the screen's buttons, scripts and tests.
#include <random>
#include <string>
#include <vector>

#include "economy/catalogs/match_catalogs.h"
#include "engine/color.h"
#include "engine/component.h"
#include "ui/text_keys.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::net {

// The main menu's screen root and pages.
inline constexpr const char* kMainMenuPath = "CanvasRoot/SafeAreaUI/P_MainMenu";
// The piggy-bank icon: the kupang picture, greyed out while the piggy bank sleeps.
inline constexpr const char* kPiggyBankSprite = "ui/currency_kupang";
inline constexpr engine::Color kPiggyAsleepTint = engine::Color::rgba8(120, 120, 120, 160);

struct MenuManagerDef {
  int minPlayer = 2;
  int maxPlayer = 10;
  std::vector<economy::MapDetails> maps;  // empty: the map catalog
  std::string urlFeedback;                // empty: the "urlFeedback" deployment setting
  float reasonDeleteDelay = 0.3f;
};

// Five symbols drawn uniformly from "A".."Z" and "0".."9"; `draw(0, 36)` gives an integer in 0..35.
template <class Draw>
std::string makeRoomCode(Draw&& draw) {
  std::string code;
  for (int i = 0; i < 5; ++i) {
    int v = draw(0, 36);
    code += v < 26 ? static_cast<char>('A' + v) : static_cast<char>('0' + (v - 26));
  }
  return code;
}

class MenuManager : public engine::Component {
 public:
  MenuManager(client::ClientContext& ctx, MenuManagerDef def = {});
  ~MenuManager() override;

  std::string_view typeName() const override { return "MenuManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void start() override;
  void update() override;

  void SetOnLoadUsername(const std::string& profileUserName);
  void SetUsername();
  void SetPlayerAmount(bool inc);
  void SetMap(bool inc);
  std::string GetRandomMatchID();
  void CreateRoom();
  void JoinCustomRoom();
  void QuickJoin();
  void OnApplicationFocus(bool focused);
  void PasteCode();
  void OpenFeedback();
  void Quit();

  int minPlayer, maxPlayer;
  int curPlayer;
  int mapIndex = 0;
  std::vector<economy::MapDetails> mapInfoSO;
  bool doneEnablePasteBtn = false;
  std::string urlFeedback;
  bool quitRequested = false;  // the front end closes the application when it sees this

 private:
  engine::UiNode* node(const std::string& relative) const;
  void showName(const std::string& name);
  void showLeaveReasons();
  void showPiggyBankIcon();
  void showSizeAndMap();
  std::string text(ui::TextKey key) const;

  client::ClientContext& ctx_;
  float reasonDeleteDelay_;
  // Room codes come from the machine's entropy, not the client's seeded random source: every client of a
  // deployment starts from the same seed, and codes drawn from it would collide on the server.
  std::mt19937 codeRandom_{std::random_device{}()};
  bool registered_ = false;
};

// Builds the main menu scene: the canvas and content/ui/main_menu.json, the notices, the connection keeper,
// `MenuManager` and `RoomsManager`.
void setUpMainMenuScene(client::ClientContext& ctx);

}  // namespace kop::net
