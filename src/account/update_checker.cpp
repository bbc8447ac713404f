/*
 * Fetches the remote game configuration, stores its switches in the preferences and drives one
 * pop-up that serves both update and maintenance notices. Control runs from start through Check to
 * the fetch callback, which parses the body again and hands it to Apply; Apply fills in the
 * description and then opens the pop-up in a mode. That mode decides what the two buttons do
 * later, and closing resets it. A flag in the shared feed services marks the check as done beyond
 * the life of one component.
 */
#include "account/update_checker.h"

#include <spdlog/spdlog.h>

#include "account/account_operations.h"
#include "account/feed_services.h"
#include "client/context.h"
#include "engine/game_object.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/remote_feed.h"
#include "net/screen_loader.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"
#include "ui/sound_names.h"

namespace kop::account {
namespace {

constexpr const char* kPopupPath = "CanvasRoot/SafeAreaUI/P_UpdatePopup";
// The configuration is small; the server gets a minute, as a slow mobile network might need.
constexpr double kFetchSeconds = 60;

// The names follow the order of Mode, so a new mode needs an entry at the same position:
// MaintenanceQuit is 3 and reads the fourth name. The index is not range-checked.
const char* modeName(int mode) {
  static constexpr const char* names[] = {"closed", "update", "maintenance", "maintenance"};
  return names[mode];
}

}  // namespace

NewUpdatesPopup::NewUpdatesPopup(client::ClientContext& ctx) : ctx_(ctx) {
  skipUpdate = ctx.settings().value("skipUpdate") == "true";
}

NewUpdatesPopup::~NewUpdatesPopup() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void NewUpdatesPopup::describe(nlohmann::json& out) const {
  out["skipUpdate"] = skipUpdate;
  out["isAlreadyCheckedForUpdates"] = isAlreadyCheckedForUpdates;
  out["inFlight"] = feed_ && feed_->inFlight();
  out["url"] = feed_ ? feed_->url() : std::string();
  out["source"] = lastSource_;
  out["error"] = lastError_;
  describeGameData(latestGameData, out["latestGameData"]);
  out["tempDisableBuyGold"] = tempDisableBuyGold;
  out["isHolloweenEvent"] = isHolloweenEvent;
  out["isCristmasEvent"] = isCristmasEvent;
  out["popup"] = modeName(static_cast<int>(mode_));
  out["popupsShown"] = popupsShown_;
}

void NewUpdatesPopup::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "NewUpdatesPopup");
  // A component whose registration is refused removes itself here, before it adds button
  // operations or touches the pop-up.
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  auto& ops = world().ops();
  ops.addSimple(
      ops::kNewUpdatesPopupUpdate, [this] { UpdateClicked(); }, handle());
  ops.addSimple(
      ops::kNewUpdatesPopupNotNow, [this] { NotNowClicked(); }, handle());
  if (auto* popup = world().ui().find(kPopupPath)) popup->setVisible(false);
}

void NewUpdatesPopup::start() { Check(); }

void NewUpdatesPopup::Check() {
  auto& services = feedServices(ctx_);
  isAlreadyCheckedForUpdates = services.configChecked;
  // The shared flag is set only when a fetch has finished, so the inFlight test covers the time in
  // between and keeps a second call from replacing a feed that is still working.
  if (isAlreadyCheckedForUpdates || skipUpdate || (feed_ && feed_->inFlight())) return;
  feed_ = services.feed(ctx_, "config", "gameConfigUrl", "config.json");
  feed_->setTimeout(kFetchSeconds);
  feed_->fetch(
      [](const std::string& body) -> std::optional<std::string> {
        auto parsed = parseGameData(body);
        if (!parsed.data) return parsed.error;
        return std::nullopt;
      },
      [this](const net::FeedResult& result) { onFetched(result); });
}

void NewUpdatesPopup::onFetched(const net::FeedResult& result) {
  // Set before the result is judged, so a failed fetch counts as the check as well and is not
  // repeated during this run.
  isAlreadyCheckedForUpdates = true;
  feedServices(ctx_).configChecked = true;
  lastSource_ = net::feedSourceName(result.source);
  lastError_ = result.error;
  using Source = net::FeedResult::Source;
  // Only what the server says now switches anything; the stored switches already hold the last good word.
  if (result.source != Source::Fresh && result.source != Source::NotModified) {
    ctx_.log().warn("game configuration not applied: {}", result.error);
    return;
  }
  // The fetch's validator only reported whether the body reads and threw its parsed data away, so
  // the body is parsed once more here.
  auto parsed = parseGameData(result.body);
  if (!parsed.data) {  // a kept copy that no longer reads
    ctx_.log().warn("game configuration not applied: {}", parsed.error);
    return;
  }
  Apply(*parsed.data);
}

// Maintenance takes precedence: with "Yes" the version is not compared, and tempDisableBuyGold
// keeps its earlier value. The event switches before that choice and the golden-box permission
// after it are applied either way.
void NewUpdatesPopup::Apply(const GameData& data) {
  latestGameData = data;
  auto& prefs = world().prefs();
  isHolloweenEvent = data.HolloweenEvent;
  prefs.setInt(ui::prefs::kEventHolloween, isHolloweenEvent ? 1 : 0);
  isCristmasEvent = data.CristmasEvent;
  prefs.setString(ui::prefs::kCristmasEvent, isCristmasEvent ? "true" : "false");
  if (data.Maintenance == "Yes") {
    if (auto* text = node("DescriptionText")) text->text = data.MaintenanceMessage;
    ShowPopupMaintenance(data.MaintenanceForceClose);
  } else {
    tempDisableBuyGold = data.TempDisableBuyGold;
    // A plain inequality, not an ordering: a client at "1.4.0" is also asked when the published
    // version is "1.3.9". An empty published version asks nobody.
    if (!data.Version.empty() && data.Version != ctx_.settings().version) {
      if (auto* text = node("DescriptionText")) text->text = data.Description;
      ShowPopup(data.ForceUpdate);
    }
  }
  // The permission is stored as "Yes" or as no key at all; a refusal is never written as a value.
  if (data.CanSpawnGoldenBox == "Yes")
    prefs.setString(ui::prefs::kCanSpawnGoldenBox, "Yes");
  else if (prefs.hasKey(ui::prefs::kCanSpawnGoldenBox))
    prefs.deleteKey(ui::prefs::kCanSpawnGoldenBox);
}

// "Title" becomes "CanvasRoot/SafeAreaUI/P_UpdatePopup/Title". Callers test the result, so a
// layout without that node loses only that part.
engine::UiNode* NewUpdatesPopup::node(const std::string& relative) const {
  return world().ui().find(std::string(kPopupPath) + "/" + relative);
}

void NewUpdatesPopup::open(Mode mode, const std::string& title, const std::string& text) {
  mode_ = mode;
  ++popupsShown_;
  if (auto* t = node("Title")) t->text = ctx_.text().labelText(title);
  // Both callers pass an empty text, which leaves the description that Apply wrote just before.
  if (auto* t = node("DescriptionText"); t && !text.empty()) t->text = text;
  if (auto* popup = world().ui().find(kPopupPath)) popup->setVisible(true);
  ctx_.audio().PlaySound(ui::Sounds::kPopupValid);
}

void NewUpdatesPopup::ShowPopup(const std::string& forceUpdate) {
  if (auto* b = node("ButtonNotNow")) {
    // A forced update leaves the player only the update button. The match is exact, so "yes" does
    // not force.
    b->setVisible(forceUpdate != "Yes");
    b->text = ctx_.text().labelText("UINOTNOW");
  }
  // Both notices share these nodes, and a maintenance notice hides this button, so it has to be
  // shown again.
  if (auto* b = node("ButtonUpdate")) b->setVisible(true);
  open(Mode::Update, "UIUPDATETITLE", {});
}

void NewUpdatesPopup::ShowPopupMaintenance(const std::string& forceClose) {
  if (auto* b = node("ButtonUpdate")) b->setVisible(false);
  const bool quits = forceClose == "Yes";
  if (auto* b = node("ButtonNotNow")) {
    b->setVisible(true);
    b->text = ctx_.text().labelText(quits ? "UIQUIT" : "UICLOSE");
  }
  open(quits ? Mode::MaintenanceQuit : Mode::MaintenanceClose, "UIMAINTENANCETITLE", {});
}

void NewUpdatesPopup::UpdateClicked() {
  if (mode_ != Mode::Update) return;  // a closed pop-up's buttons do nothing
  const auto& url = latestGameData.UrlPlaystore;
  // The link comes from the fetched document, so only web addresses reach the operating system.
  // The pop-up closes in either case.
  if (net::isWebAddress(url))
    ctx_.os().openUrl(url);
  else
    ctx_.log().warn("update link refused: not an http(s) address");
  ClosePopup();
}

void NewUpdatesPopup::NotNowClicked() {
  // Read before ClosePopup, which resets mode_ to Closed and would lose the answer.
  const bool quits = mode_ == Mode::MaintenanceQuit;
  if (mode_ == Mode::Closed) return;
  ClosePopup();
  if (quits) ctx_.os().quit();
}

void NewUpdatesPopup::ClosePopup() {
  mode_ = Mode::Closed;
  if (auto* popup = world().ui().find(kPopupPath)) popup->setVisible(false);
}

void addUpdateChecker(client::ClientContext& ctx) {
  auto& world = ctx.world();
  // The layout is merged first so that awake can find the pop-up and hide it. If merging fails,
  // the error is logged and the checker is still added, so the preferences are still switched.
  if (auto st = net::mergeScreen(world, "news_update_popup.json", "CanvasRoot/SafeAreaUI"); !st)
    ctx.log().error("update pop-up layout: {}", st.message);
  world.create("NewUpdatesPopup").addComponent<NewUpdatesPopup>(ctx);
}

}  // namespace kop::account
