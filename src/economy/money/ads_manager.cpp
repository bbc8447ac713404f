/*
 * Trades a watched advert for a timed boost and keeps the menu's button, labels and banner in step
 * with it. awake restores the boost from the preferences, ShowRewardedVideo starts an advert, and
 * its callback leads to OnAdsDidFinish, which stores a granted boost. From then on update polls
 * the boost each frame and redraws what changed. The banner runs on its own path: followMainMenu
 * says when it is wanted, OnAdsReady when it has loaded, and a task waits until it can show. Boost
 * times are all read through now(), so stamps and remaining times share one clock.
 */
#include "economy/money/ads_manager.h"

#include <chrono>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "client/deployment_settings.h"
#include "economy/money/money_operations.h"
#include "economy/money/money_services.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::money {
namespace {

constexpr const char* kButton = "CanvasRoot/SafeAreaUI/P_MainMenu/MainGroup/EXPBOOST/Btn_ExpBoost";
constexpr const char* kCooldownLabel =
    "CanvasRoot/SafeAreaUI/P_MainMenu/MainGroup/EXPBOOST/Icon_ExpBoost/Image/BoostCooldownText";
constexpr const char* kBoostLabel = "CanvasRoot/SafeAreaUI/P_MainMenu/PlayerCardGroup/PlayerCard/BoostText";
constexpr const char* kAdvertPanel = "CanvasRoot/SafeAreaUI/P_Advert";

economy::Ticks wallClockTicks() {
  using namespace std::chrono;
  // One second is 1,000,000,000 ns, which gives 10,000,000 ticks after the division by 100.
  return static_cast<economy::Ticks>(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100);
}

const char* resultName(platform::AdvertShowResult r) {
  switch (r) {
    case platform::AdvertShowResult::Finished:
      return "finished";
    case platform::AdvertShowResult::Skipped:
      return "skipped";
    case platform::AdvertShowResult::Failed:
      return "failed";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new result isn't handled.
  return "";
}

}  // namespace

AdsManager::AdsManager(client::ClientContext& ctx, bool menuScene)
    : ctx_(ctx), menuScene_(menuScene), adverts_(ctx.headless() ? 0.0f : 5.0f) {
  gameID = ctx.settings().value("advertGameId");
  // Shifts the wall clock back by the context's elapsed time. If the context stands at 30 s, the
  // base lies 30 s in the past, and now() gives the present again once those 30 s are added.
  baseTicks_ = wallClockTicks() - static_cast<economy::Ticks>(ctx.now() * economy::kTicksPerSecond);
}

AdsManager::~AdsManager() {
  *alive_ = false;
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

economy::Ticks AdsManager::now() const {
  // Looked up, not created: a map scene reached without the menu has no money services and needs none.
  if (auto* services = ctx_.controllers().get<MoneyServices>(); services && services->wallClock)
    return services->wallClock();
  // Only the context's clock moves this value after construction, so a change of the system time
  // while the scene runs doesn't shift a cooldown.
  return baseTicks_ + static_cast<economy::Ticks>(ctx_.now() * economy::kTicksPerSecond);
}

engine::UiNode* AdsManager::node(const char* path) const { return ctx_.world().ui().find(path); }

void AdsManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "AdsManager");
  // Must come before restore, because this assignment replaces the whole boost state. Changing the
  // two durations before awake is what takes effect here.
  boost_ = economy::CoinBoost(secondsToWait, boostDurationSeconds);
  auto& prefs = ctx_.world().prefs();
  if (!gameID.empty()) {
    adverts_.initialize(gameID, testMode);
    // Set before the loads, so a placement reported ready during load already has a listener.
    adverts_.setReadyListener([this](const std::string& placement) { OnAdsReady(placement); });
    adverts_.load(bannerID);
    adverts_.load(videoRewardID);
    // The key test comes first, so restore isn't tried on a profile that never stored a boost. A
    // stored text that restore rejects counts as a first run too.
    const bool known =
        prefs.hasKey(ui::prefs::kLastBoostOpen) &&
        boost_.restore(prefs.getString(ui::prefs::kLastBoostOpen), prefs.getInt(ui::prefs::kInBoostMode));
    if (!known) ctx_.log().info("1st Time");
    // The button starts enabled and is only switched off here; update switches it back on when the
    // cooldown is over.
    if (!boost_.isBoostReady(now())) buttonEnabled_ = false;
    // Ready from the start (never boosted, or the cooldown ran out while the game was closed): the label
    // says so, as it does when a cooldown ends on screen, instead of an empty box beside the button.
    if (buttonEnabled_) cooldownText_ = "<color=yellow>" + ctx_.text().text(ui::TextKeys::kAVAILABLE) + "</color>";
  } else {
    ctx_.log().info("Game ID ads Empty/While in pc / editor");
    buttonEnabled_ = false;
    cooldownText_ = "00:00";
  }
  if (menuScene_) {
    if (auto* b = node(kButton)) b->setInteractable(buttonEnabled_);
    // During a cooldown the text is still empty at this point, so the label is left alone and the
    // first update writes the remaining time.
    if (auto* l = node(kCooldownLabel); l && (gameID.empty() || buttonEnabled_)) l->text = cooldownText_;
    auto& ops = world().ops();
    const auto h = handle();
    ops.addSimple(
        ops::kAdsManagerShowRewardedVideo, [this] { ShowRewardedVideo(); }, h);
    // A second operation name for the same action; both pass through the same guards.
    ops.addSimple(
        ops::kCoinBoostWatchAdvert, [this] { ShowRewardedVideo(); }, h);
    ops.addSimple(
        ops::kAdsManagerEnableBanner, [this] { EnableBanner(); }, h);
    ops.addSimple(
        ops::kAdsManagerHideBanner, [this] { HideBanner(); }, h);
    ops.addTyped<std::string>(
        ops::kAdsManagerSetNextAdvertResult, [this](std::string r) { SetNextAdvertResult(r); }, h);
    ops.addTyped<std::string>(
        ops::kAdsManagerSetAdvertFill, [this](std::string f) { SetAdvertFill(f); }, h);
  }
}

// Text other than "skipped" and "failed" selects Finished, a misspelt word included.
void AdsManager::SetNextAdvertResult(const std::string& r) {
  if (r == "skipped")
    adverts_.setNextResult(platform::AdvertShowResult::Skipped);
  else if (r == "failed")
    adverts_.setNextResult(platform::AdvertShowResult::Failed);
  else
    adverts_.setNextResult(platform::AdvertShowResult::Finished);
}

// Only the exact text "off" stops the fill; other text turns it on.
void AdsManager::SetAdvertFill(const std::string& fill) { adverts_.setFill(fill != "off"); }

void AdsManager::OnAdsReady(const std::string& placementID) {
  // Readiness of the rewarded video isn't tracked here: isReady speaks for the banner alone.
  if (placementID != bannerID) return;
  isReady = true;
  // The menu may have opened before the banner loaded: it shows now.
  if (bannerOnMenu_ && !adverts_.bannerShown() && !bannerWait_.running()) EnableBanner();
}

void AdsManager::ShowRewardedVideo() {
  // A boost button pressed while cooling down (a script, a stale frame) starts nothing.
  if (gameID.empty() || !buttonEnabled_ || adverts_.playing()) return;
  // Counts the adverts asked for once the guards are passed, whatever result comes back.
  ++advertsShown_;
  // The callback may come after this component is gone, so it holds a weak reference and tests it
  // before touching this. A strong copy in the lambda would keep the flag alive and defeat the
  // test.
  std::weak_ptr<bool> alive = alive_;
  const std::string placement = videoRewardID;
  adverts_.show(placement, [this, alive, placement](platform::AdvertShowResult r) {
    if (!alive.expired()) OnAdsDidFinish(placement, r);
  });
  // Raises the panel at once instead of a frame later. Visibility follows playing(), so an advert
  // that has already ended leaves it hidden.
  showCountdown();
}

void AdsManager::OnAdsDidFinish(const std::string& placementID, platform::AdvertShowResult result) {
  // Comes before both early returns, so the panel goes away for a skipped or failed advert too.
  if (auto* panel = node(kAdvertPanel)) panel->setVisible(false);
  if (placementID != videoRewardID) return;
  lastResult_ = resultName(result);
  const auto t = now();
  const economy::AdvertResult r = result == platform::AdvertShowResult::Finished  ? economy::AdvertResult::Finished
                                  : result == platform::AdvertShowResult::Skipped ? economy::AdvertResult::Skipped
                                                                                  : economy::AdvertResult::Failed;
  // Without a reward neither the preferences nor the button are touched, so the player can try
  // again at once.
  if (!boost_.onAdvertResult(r, t)) {
    ctx_.log().info("Ntoice player, NOT REWARD GIVEN");
    return;
  }
  ctx_.log().info("Give Boost Amount");
  auto& prefs = ctx_.world().prefs();
  // The two preferences belong together: the stamp tells when the boost began, the flag that it is
  // still running. The next scene's instance restores from both.
  prefs.setString(ui::prefs::kLastBoostOpen, boost_.lastBoostOpenText());
  prefs.setInt(ui::prefs::kInBoostMode, 1);
  // Done here rather than in update, so a second press in the same frame can't start another
  // advert. Clearing boostAvailable also opens the branch of update that draws the boost's
  // remaining time.
  buttonEnabled_ = false;
  boostAvailable = false;
  if (auto* b = node(kButton)) b->setInteractable(false);
}

void AdsManager::showCountdown() {
  auto* panel = node(kAdvertPanel);
  if (!panel) return;
  panel->setVisible(adverts_.playing());
  // Rounds up to whole seconds: 4.2 becomes 5.199 and shows 5, while exactly 4 becomes 4.999 and
  // still shows 4.
  if (auto* label = panel->find("Countdown"))
    label->text = std::to_string(static_cast<int>(adverts_.secondsLeft() + 0.999f));
}

void AdsManager::EnableBanner() {
  if (!isReady) return;
  // Cancelling first keeps a single waiting task, however often the banner is asked for.
  bannerWait_.cancel();
  bannerWait_ = startTask(showBannerWhenReady());
}

engine::Task AdsManager::showBannerWhenReady() {
  while (!adverts_.isReady(bannerID)) co_await engine::wait(0.5);
  // The readiness test precedes the wait, so a loaded banner isn't held up for half a second. The
  // panel then follows what the service reports as shown, not what was asked for.
  adverts_.showBanner(bannerID);
  if (auto* b = node("CanvasRoot/SafeAreaUI/P_Banner")) b->setVisible(adverts_.bannerShown());
}

void AdsManager::HideBanner() {
  // A banner still waiting to load must not appear after it was hidden.
  bannerWait_.cancel();
  adverts_.hideBanner();
  if (auto* b = node("CanvasRoot/SafeAreaUI/P_Banner")) b->setVisible(false);
}

// The banner belongs to the main menu as the player sees it: not while the sign-in pages, their overlays or
// the nickname form lie over the menu (the banner's layer is above the menu's, so it would cover them).
void AdsManager::followMainMenu() {
  // A node that doesn't exist counts as not shown: a missing cover blocks nothing, and a missing
  // menu keeps the banner off.
  const auto shown = [this](const char* path) {
    auto* n = node(path);
    return n && n->visibleInHierarchy();
  };
  static constexpr const char* kCovers[] = {
      "CanvasRoot/SafeAreaUI/P_SignIn/OrangeBG",          "CanvasRoot/SafeAreaUI/P_SignIn/StartMenu",
      "CanvasRoot/SafeAreaUI/P_SignIn/AuthorizationPage", "CanvasRoot/SafeAreaUI/P_SignIn/RegistrationPage",
      "CanvasRoot/SafeAreaUI/P_SignIn/ResetPasswordPage", "CanvasRoot/SafeAreaUI/P_SignIn/P_BirthDate",
      "CanvasRoot/SafeAreaUI/P_SignIn/LoadingOverlay",    "CanvasRoot/SafeAreaUI/P_SignIn/BlockOverlay",
      "CanvasRoot/SafeAreaUI/P_MainMenu/NameForm"};
  bool open = shown("CanvasRoot/SafeAreaUI/P_MainMenu");
  for (const char* cover : kCovers) open = open && !shown(cover);
  // Acts only on a change. Otherwise each frame would cancel the waiting task and start it afresh.
  if (open == bannerOnMenu_) return;
  // Recorded even if EnableBanner then does nothing because the banner hasn't loaded; OnAdsReady
  // reads it to catch up later.
  bannerOnMenu_ = open;
  open ? EnableBanner() : HideBanner();
}

void AdsManager::update() {
  const float dt = world().clock().deltaTime();
  // With adverts off awake restored no boost, so there is nothing to expire or count down.
  if (gameID.empty()) return;
  // Runs ahead of the boost checks, so a result delivered during this call already shows in this
  // frame's button and labels.
  adverts_.update(dt);
  if (adverts_.playing()) showCountdown();
  const auto t = now();
  auto& prefs = ctx_.world().prefs();
  if (!menuScene_) {
    if (boost_.expire(t)) prefs.setInt(ui::prefs::kInBoostMode, 0);
    return;
  }
  followMainMenu();
  // Needed only while the button is off; once the boost is ready, this block rests until the next
  // reward.
  if (!buttonEnabled_) {
    if (boost_.isBoostReady(t)) {
      buttonEnabled_ = true;
      boostAvailable = true;
      cooldownText_ = "<color=yellow>" + ctx_.text().text(ui::TextKeys::kAVAILABLE) + "</color>";
    } else {
      boostAvailable = false;
      cooldownText_ = economy::cooldownLabel(boost_.remainingCooldown(t));
    }
    if (auto* b = node(kButton)) b->setInteractable(buttonEnabled_);
    if (auto* l = node(kCooldownLabel)) l->text = cooldownText_;
  }
  // A boost restored by awake gets here too, since awake leaves boostAvailable false. Both periods
  // count from the one stored stamp, so with the default 120 and 180 seconds the boost text
  // disappears a minute before the button returns.
  if (!boostAvailable && boost_.inBoostMode()) {
    if (boost_.expire(t)) {
      ctx_.log().info("Boost Duration Ends");
      prefs.setInt(ui::prefs::kInBoostMode, 0);
      // The emptied text is still written to the label below, which is what removes the last
      // countdown from the screen.
      boostText_.clear();
    } else {
      boostText_ = ctx_.text().text(ui::TextKeys::kBOOSTDUR) + ": " + economy::boostLabel(boost_.remainingBoost(t));
    }
    if (auto* l = node(kBoostLabel)) l->text = boostText_;
  }
}

void AdsManager::describe(nlohmann::json& out) const {
  // One reading serves all the values below, so the ready flag and the remaining times describe
  // the same instant.
  const auto t = now();
  out["advertsOn"] = !gameID.empty();
  out["inBoostMode"] = boost_.inBoostMode();
  out["boostAvailable"] = boostAvailable;
  out["buttonEnabled"] = buttonEnabled_;
  out["boostReady"] = boost_.isBoostReady(t);
  out["cooldownSeconds"] = boost_.remainingCooldown(t);
  out["boostSeconds"] = boost_.inBoostMode() ? boost_.remainingBoost(t) : 0.0f;
  out["cooldownText"] = cooldownText_;
  out["boostText"] = boostText_;
  out["advertPlaying"] = adverts_.playing();
  out["advertsShown"] = advertsShown_;
  out["lastAdvertResult"] = lastResult_;
  out["bannerShown"] = adverts_.bannerShown();
  out["bannerReady"] = isReady;
  out["bannerWaiting"] = bannerWait_.running();
  out["advertFill"] = adverts_.fill();
}

}  // namespace kop::money
