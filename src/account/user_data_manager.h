#pragma once
// UserDataManager: the cached copy of the signed-in player's cloud profile record. One per client, created
// with the client and kept for its whole life (a second one removes itself). The shop, the selection
// screens, the piggy bank, the redeem codes and the match rewards read it; only the profile operations of
// LoginManager and PlayerDataManager change it.
//
//   auto* profile = ctx.controllers().get<account::UserDataManager>();
//   profile->coin, profile->policeUnlockChars, ...
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "account/profile_sync.h"
#include "engine/component.h"
#include "engine/signal.h"
#include "net/client_services.h"

namespace kop::client {
class ClientContext;
}

namespace kop::account {

using CodeList = std::vector<std::string>;

class UserDataManager : public engine::Component {
 public:
  explicit UserDataManager(client::ClientContext& ctx);
  ~UserDataManager() override;

  std::string_view typeName() const override { return "UserDataManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  // Sends the profile writes due again and shows "saving..." while any is not acknowledged.
  void update() override;
  // The profile object lives as long as the client, so its end is the application's quit.
  void onDestroy() override;

  // Zeroes the balances and the piggy-bank counter, empties the texts and the sixteen lists. The lifetime
  // totals, the web shop token and the two flags stay.
  void ClearVariables();
  // The title screen's start button was pressed in this run.
  void StartHasClicked();
  // `onAssignSlotList` after `seconds`, on this process-wide object: a player who leaves the menu sooner
  // (Practice pressed the moment it shows) still gets the loadouts, which the menu's own timer would lose.
  void assignSlotListAfter(double seconds);
  // The application is closing.
  void OnApplicationQuit();

  // A guest account (the "platform" preference is "Guest").
  bool isGuest() const;
  bool ownsCharacter(bool police, const std::string& code) const;

  std::string webShopToken;  // a secret: never logged or shown
  std::string userID;
  std::string email;
  std::string platform;
  std::string username;
  std::string birthday;
  std::string gender;
  std::int32_t coin = 0;
  std::int32_t totalCollectedCoin = 0;
  std::int32_t diamond = 0;
  std::int32_t totalCollectedDiamond = 0;
  std::int32_t ingameCoin = 0;
  std::int32_t totalCollectedIngameCoin = 0;
  std::int32_t ingameClaimed = 0;
  CodeList policeUnlockChars;
  CodeList robberUnlockChars;
  CodeList petUnlockChars;
  CodeList codeRedeemed;
  CodeList policeQuickChat;
  CodeList robberQuickChat;
  CodeList emoteUnlocks;
  CodeList unlockBuyPolice;
  CodeList unlockBuyRobber;
  CodeList unlockBuyPet;
  CodeList unlockBuyPoliceQuickchat;
  CodeList unlockBuyRobberQuickchat;
  CodeList unlockBuyEmote;
  CodeList currentQuickslotPolice;
  CodeList currentQuickslotRobber;
  CodeList currentEmoteSlot;
  bool userHasLogin = false;
  bool startAlreadyClicked = false;

  // The record's reads and writes; lives as long as the cache, so answers outlive the menu scene.
  ProfileSync& sync() { return sync_; }

  // Listeners for the loadout holder and the player card, which belong to other screens.
  engine::Signal<> onAssignSlotList;     // copy entries 0..3 of the three loadouts
  engine::Signal<> onPlayerCardRefresh;  // the player card shows the profile again
  engine::Signal<> onPlayerCardRebuild;  // the portrait chooser rebuilds its list when next opened
  engine::Signal<> onProfileLoaded;      // a whole record was read into the cache

 private:
  // What the menu and the lobby read, registered as the client's net::LobbyProfile.
  class LobbyView final : public net::LobbyProfile {
   public:
    explicit LobbyView(UserDataManager& owner) : owner_(owner) {}
    bool isGuest() const override { return owner_.isGuest(); }
    std::string email() const override { return owner_.email; }
    std::string userName() const override { return owner_.username; }
    void setUserName(const std::string& name) override;
    bool ownsCharacter(bool police, const std::string& code) const override {
      return owner_.ownsCharacter(police, code);
    }
    std::int32_t ingameCoin() const override { return owner_.ingameCoin; }

   private:
    UserDataManager& owner_;
  };

  client::ClientContext& ctx_;
  ProfileSync sync_;
  LobbyView lobbyView_{*this};
  bool registered_ = false;
};

// The client's profile cache, created (and kept across scene loads) on first use.
UserDataManager& userData(client::ClientContext& ctx);

}  // namespace kop::account
