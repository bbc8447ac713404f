#pragma once
// NewUpdatesPopup: once per run of the client, fetches the remote game configuration and from it switches
// the seasonal events and the golden-box permission in the preferences, opens the maintenance pop-up, or asks
// the player to update when the published version is not this client's. A document that cannot be had or
// read leaves every stored switch as an earlier run left it (logged). The pop-up is the layout
// news_update_popup.json; its buttons run "NewUpdatesPopup.Update" and "NewUpdatesPopup.NotNow".
#include <memory>
#include <string>

#include "account/game_data.h"
#include "engine/component.h"
#include "net/remote_feed.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::account {

class NewUpdatesPopup : public engine::Component {
 public:
  explicit NewUpdatesPopup(client::ClientContext& ctx);
  ~NewUpdatesPopup() override;

  std::string_view typeName() const override { return "NewUpdatesPopup"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void start() override;

  // Starts the check unless it ran in this run already or skipUpdate is set.
  void Check();
  // What a fetched document does; public for the rules' own tests.
  void Apply(const GameData& data);
  void ShowPopup(const std::string& forceUpdate);
  void ShowPopupMaintenance(const std::string& forceClose);
  void UpdateClicked();
  void NotNowClicked();
  void ClosePopup();

  bool skipUpdate = false;  // deployment setting "skipUpdate" = "true"
  bool isAlreadyCheckedForUpdates = false;
  GameData latestGameData;
  std::string tempDisableBuyGold;
  bool isHolloweenEvent = false;
  bool isCristmasEvent = false;

 private:
  enum class Mode { Closed, Update, MaintenanceClose, MaintenanceQuit };
  void onFetched(const net::FeedResult& result);
  engine::UiNode* node(const std::string& relative) const;
  void open(Mode mode, const std::string& title, const std::string& text);

  client::ClientContext& ctx_;
  std::unique_ptr<net::RemoteFeed> feed_;
  Mode mode_ = Mode::Closed;
  std::string lastSource_ = "None";
  std::string lastError_;
  int popupsShown_ = 0;
  bool registered_ = false;
};

// Adds the checker and its pop-up layout to the menu scene.
void addUpdateChecker(client::ClientContext& ctx);

}  // namespace kop::account
