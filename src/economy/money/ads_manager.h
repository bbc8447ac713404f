#pragma once
// AdsManager: the rewarded advert behind the main menu's boost button and the coin boost it switches on,
// plus the banner slot. One per scene (the menu and each map); its state lives in the two preferences
// "LastBoostOpen" and "InBoostMode", so it carries over scene loads and restarts alike. In a map scene it
// only ends a boost whose time is up, so the match's payout stops doubling points on time.
//
// Adverts come from the advert service of the client (`LocalAdvertService` here: a countdown the menu
// draws, zero seconds on a headless client). Times are wall-clock ticks of 100 ns that follow the
// context's clock, so a virtual-clock run moves the boost with its game time.
#include <memory>
#include <string>

#include "economy/adverts/coin_boost.h"
#include "economy/adverts/local_advert_service.h"
#include "engine/component.h"
#include "engine/scheduler.h"
#include "engine/task.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::money {

class AdsManager : public engine::Component {
 public:
  AdsManager(client::ClientContext& ctx, bool menuScene);
  ~AdsManager() override;

  std::string_view typeName() const override { return "AdsManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void update() override;

  void ShowRewardedVideo();
  void EnableBanner();
  void HideBanner();
  bool IsBoostReady() const { return boost_.isBoostReady(now()); }
  // "finished", "skipped" or "failed": what the next advert reports (the stand-in's tester switch).
  void SetNextAdvertResult(const std::string& result);
  // "on" or "off": whether the advert stand-in has adverts to give (the tester's switch).
  void SetAdvertFill(const std::string& fill);
  void OnAdsReady(const std::string& placementID);

  std::string gameID;  // deployment setting "advertGameId"; empty: adverts off
  std::string bannerID = "banner01";
  std::string videoRewardID = "rewardedVideo";
  bool testMode = true;
  float secondsToWait = 180;
  float boostDurationSeconds = 120;
  bool boostAvailable = false;
  bool isReady = false;  // the banner placement has been reported loaded

  economy::Ticks now() const;

 private:
  void OnAdsDidFinish(const std::string& placementID, platform::AdvertShowResult result);
  void showCountdown();
  // The banner shows on the main menu page: it follows that page being open.
  void followMainMenu();
  bool bannerOnMenu_ = false;
  // Until the banner placement can be shown, asks again every half second.
  engine::Task showBannerWhenReady();
  engine::TaskHandle bannerWait_;
  engine::UiNode* node(const char* path) const;

  client::ClientContext& ctx_;
  bool menuScene_;
  economy::CoinBoost boost_;
  economy::LocalAdvertService adverts_;
  economy::Ticks baseTicks_ = 0;  // wall clock at the context's time 0
  bool buttonEnabled_ = true;
  std::string cooldownText_, boostText_;
  int advertsShown_ = 0;
  std::string lastResult_;
  bool registered_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kop::money
