/*
 * Runs the news panel and the player card shown in it. Opening the panel refreshes the card and
 * fetches the feed; a usable answer is parsed into newsLists, from which one button per item is
 * cloned, and the first item is selected. Button presses come back through named operations that
 * carry the item's index, so newsLists and the children of the list's content node must keep the
 * same order. The card component also refreshes itself at start and after profile events.
 */
#include "account/news_menu.h"

#include <spdlog/spdlog.h>

#include "account/account_operations.h"
#include "account/feed_services.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "engine/game_object.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/remote_feed.h"
#include "net/screen_loader.h"
#include "net/ui_clone.h"
#include "ui/audio_manager.h"
#include "ui/preference_keys.h"
#include "ui/sign_in_platform.h"
#include "ui/sound_names.h"

namespace kop::account {
namespace {

// Double presses within this time open one page.
constexpr double kLinkGuardSeconds = 0.3;
// The same string as paths::kPlayerCardGO. It serves both as the place where the card layout is
// merged and as the source of the portrait.
constexpr const char* kMenuCardPath = "CanvasRoot/SafeAreaUI/P_MainMenu/PlayerCardGroup/PlayerCard";

}  // namespace

NewsMenu::~NewsMenu() {
  // An instance whose registration was refused in awake has no entry to remove.
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void NewsMenu::describe(nlohmann::json& out) const {
  auto items = nlohmann::json::array();
  for (const auto& n : newsLists) items.push_back({{"Name", n.Name}, {"Date", n.Date}, {"URL", n.URL}});
  out["newsLists"] = items;
  out["selected"] = selected_;
  out["linkToOpen"] = linkToOpen;
  out["hasOpenLink"] = hasOpenLink;
  out["loads"] = loads_;
  out["linksOpened"] = linksOpened_;
  out["source"] = source_;
  // feed_ stays null until the first load, hence the check before asking it.
  out["inFlight"] = feed_ && feed_->inFlight();
}

void NewsMenu::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "NewsMenu");
  // When the name can't be registered, this component removes itself and returns at once, before
  // it adds operations or touches the panel.
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  auto& ops = world().ops();
  const auto h = handle();
  ops.addSimple(
      ops::kNewsMenuOpen, [this] { Open(); }, h);
  ops.addTyped<int>(
      ops::kNewsMenuSelect, [this](int i) { NewsButtonPressed(i); }, h);
  ops.addSimple(
      ops::kNewsMenuOpenLink, [this] { OpenLink(); }, h);
  ops.addSimple(
      ops::kNewsMenuClose, [this] { Close(); }, h);
  if (auto* panel = world().ui().find(kNewsPanelPath)) panel->setVisible(false);
  // The template only serves as a pattern for cloning; build() makes each clone visible again.
  if (auto* tmpl = node("NewsButtonTemplate")) tmpl->setVisible(false);
}

engine::UiNode* NewsMenu::node(const std::string& relative) const {
  return world().ui().find(std::string(kNewsPanelPath) + "/" + relative);
}

void NewsMenu::Open() {
  if (auto* panel = world().ui().find(kNewsPanelPath)) panel->setVisible(true);
  if (auto* card = gameObject().getComponent<PlayerCardNews>()) card->Refresh();
  LoadNews();
}

void NewsMenu::Close() {
  if (auto* panel = world().ui().find(kNewsPanelPath)) panel->setVisible(false);
}

// Puts the detail pane into the "nothing selected" state: empty texts, no link button, no link and
// index -1.
void NewsMenu::clearDetails() {
  for (const char* label : {"NewsTitle", "NewsDate", "NewsBody"})
    if (auto* n = node(label)) n->text.clear();
  if (auto* link = node("ButtonLink")) link->setVisible(false);
  linkToOpen.clear();
  selected_ = -1;
}

void NewsMenu::LoadNews() {
  // Old buttons go before the new request, so a stale list isn't pressed while waiting. With an
  // empty list this whole step is skipped.
  if (auto* content = node("NewsList/Content"); content && content->childCount() > 0) {
    content->removeAllChildren();
    if (auto* refresh = node("RefreshIndicator"); refresh && !refresh->visible()) refresh->setVisible(true);
    clearDetails();
  }
  if (feed_ && feed_->inFlight()) return;  // the answer on its way fills the list
  // Counted after the in-flight check, so reopening the panel during a fetch doesn't raise it.
  ++loads_;
  if (!feed_) feed_ = feedServices(ctx_).feed(ctx_, "news", "newsUrl", "news.json");
  // The first callback judges a body, returning an error text to reject it or nullopt to accept
  // it; the second receives the final result.
  feed_->fetch(
      [](const std::string& body) -> std::optional<std::string> {
        auto parsed = parseNews(body);
        if (!parsed.items) return parsed.error;
        return std::nullopt;
      },
      [this](const net::FeedResult& result) { onFetched(result); });
}

void NewsMenu::onFetched(const net::FeedResult& result) {
  source_ = net::feedSourceName(result.source);
  // The check during the fetch kept only its verdict, so the body is parsed again here for its
  // items. An unusable result becomes an empty NewsParse and takes the failure branch, which
  // leaves newsLists as it was and the refresh indicator showing.
  auto parsed = result.usable() ? parseNews(result.body) : NewsParse{};
  if (!parsed.items) {
    if (auto* refresh = node("RefreshIndicator")) refresh->setVisible(true);
    return;
  }
  newsLists = std::move(*parsed.items);
  build();
}

void NewsMenu::build() {
  auto* content = node("NewsList/Content");
  auto* tmpl = node("NewsButtonTemplate");
  if (content && tmpl) {
    // Cleared here too, so that building twice can't leave two sets of buttons.
    content->removeAllChildren();
    for (std::size_t i = 0; i < newsLists.size(); ++i) {
      auto& button = net::cloneUiNode(*tmpl, *content, "News" + std::to_string(i + 1));
      button.setVisible(true);
      const std::string label = "News " + std::to_string(i + 1);
      if (auto* text = button.findChild("Text"))
        text->text = label;
      else
        button.text = label;
      button.clickOperation = std::string(ops::kNewsMenuSelect.text());
      // Names and labels count from 1, the argument from 0: the first item is node "News1", label
      // "News 1", argument "0".
      button.clickArguments = {std::to_string(i)};
    }
  }
  // Must come before SelectNews, since it would wipe the selection and the texts just filled in.
  clearDetails();
  // An empty feed selects nothing: there is no first item to show.
  if (!newsLists.empty()) SelectNews(0);
  if (auto* refresh = node("RefreshIndicator")) refresh->setVisible(false);
}

void NewsMenu::NewsButtonPressed(int index) {
  // The index arrives as an operation argument and may be out of range, for instance after a
  // shorter list has replaced a longer one.
  if (index < 0 || index >= int(newsLists.size())) return;
  linkToOpen = newsLists[std::size_t(index)].URL;
  ctx_.audio().PlaySound(ui::Sounds::kButtonClick);
  SelectNews(index);
}

void NewsMenu::SelectNews(int index) {
  if (index < 0 || index >= int(newsLists.size())) return;
  selected_ = index;
  // Matches buttons to items by position, and turns off the other highlights in the same pass.
  if (auto* content = node("NewsList/Content"))
    for (std::size_t i = 0; i < content->childCount(); ++i)
      if (auto* highlight = content->child(i)->findChild("Highlight")) highlight->setVisible(int(i) == index);
  const auto& item = newsLists[std::size_t(index)];
  if (auto* n = node("NewsTitle")) n->text = item.Name;
  if (auto* n = node("NewsDate")) n->text = item.Date;
  if (auto* n = node("NewsBody")) n->text = item.Message;
  linkToOpen = item.URL;
  // A feed is remote input: only web links get a button.
  const bool link = !item.URL.empty() && net::isWebAddress(item.URL);
  if (!item.URL.empty() && !link) ctx_.log().warn("news item {}: link refused, not an http(s) address", index + 1);
  // An empty linkToOpen makes OpenLink do nothing, even when it is called by operation with the
  // button hidden.
  if (!link) linkToOpen.clear();
  if (auto* button = node("ButtonLink")) button->setVisible(link);
}

void NewsMenu::OpenLink() {
  if (linkToOpen.empty() || hasOpenLink || !net::isWebAddress(linkToOpen)) return;
  ctx_.os().openUrl(linkToOpen);
  ++linksOpened_;
  hasOpenLink = true;
  // linkToOpen is kept, so the same page can be opened again later: of presses at 0, 0.2 and 0.4
  // seconds, the first and third open it.
  invoke("ClearOpenLink", kLinkGuardSeconds, [this] { hasOpenLink = false; });
}

void PlayerCardNews::describe(nlohmann::json& out) const {
  out["refreshes"] = refreshes_;
  out["platformListIcon"] = platformListIcon;
}

void PlayerCardNews::awake() {
  userData(ctx_).onPlayerCardRefresh.add([this] { DelayedRefresh(); }, handle());
}

void PlayerCardNews::start() { Refresh(); }

void PlayerCardNews::DelayedRefresh() {
  // Waits half a second after the profile event before reading the name and platform.
  invoke("Refresh", 0.5, [this] { Refresh(); });
}

void PlayerCardNews::Refresh() {
  ++refreshes_;
  auto& prefs = world().prefs();
  const std::string platform = prefs.getString(ui::prefs::kPlatform);
  // A guest's name comes from the local preferences, other players' names from the profile data.
  const bool guest = platform == "Guest";
  auto& ui = world().ui();
  const std::string card = std::string(kNewsPanelPath) + "/PlayerCard/";
  if (auto* name = ui.find(card + "NameText"))
    name->text = guest ? prefs.getString(ui::prefs::kUsername) : userData(ctx_).username;
  // The card's picture is the portrait the main menu's card shows (its chooser belongs to that card).
  if (auto* portrait = ui.find(card + "Portrait"))
    if (auto* chosen = ui.find(std::string(kMenuCardPath) + "/Portrait"); chosen && !chosen->sprite.empty())
      portrait->sprite = chosen->sprite;
  // Stays -1 for a platform not listed here; its name is still written as text, but the icon node
  // is left untouched.
  int icon = -1;
  if (platform == "Facebook") icon = 0;
  if (platform == "Google") icon = 1;
  if (platform == "Email") icon = 2;
  if (platform == "Guest") icon = 3;
  // Fills the panel's card and the main menu's card alike; both bases end in a slash.
  for (const std::string& base : {card, std::string(kMenuCardPath) + "/"}) {
    if (auto* text = ui.find(base + "PlatformText")) text->text = platform;
    // The size check covers a short icon list: with three icons, "Guest" (3) is skipped.
    if (auto* image = ui.find(base + "PlatformIcon"); image && icon >= 0 && icon < int(platformListIcon.size())) {
      image->sprite = platformListIcon[std::size_t(icon)];
      image->setVisible(true);
    }
  }
}

void addNewsMenu(client::ClientContext& ctx) {
  auto& world = ctx.world();
  // Layouts are merged before the components exist, because awake looks up the panel and the
  // template to hide them. A failed merge is only logged, and the components are still added;
  // their node lookups check for null.
  if (auto st = net::mergeScreen(world, "news.json", "CanvasRoot/SafeAreaUI"); !st)
    ctx.log().error("news layout: {}", st.message);
  if (auto st = net::mergeScreen(world, "news_menu_button.json", "CanvasRoot/SafeAreaUI/P_MainMenu"); !st)
    ctx.log().error("news button layout: {}", st.message);
  if (auto st = net::mergeScreen(world, "player_card.json", kMenuCardPath); !st)
    ctx.log().error("player card layout: {}", st.message);
  auto& obj = world.create("NewsMenu");
  // Both components share one object, since Open() finds the card through getComponent on its own
  // object.
  obj.addComponent<NewsMenu>(ctx);
  obj.addComponent<PlayerCardNews>(ctx);
}

}  // namespace kop::account
