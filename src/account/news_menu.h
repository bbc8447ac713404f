#pragma once
// NewsMenu: the main menu's news panel (layout news.json, "CanvasRoot/SafeAreaUI/P_News"), filled from the
// remote news feed each time it is opened: one button per item ("News 1", "News 2"...), the chosen item's
// title, date and text, and a link button for an item with an http(s) link. While nothing could be fetched
// and no earlier copy exists, the refresh indicator shows; the next opening tries again.
// Operations: "NewsMenu.Open", "NewsMenu.Select INDEX", "NewsMenu.OpenLink", "NewsMenu.Close".
#include <memory>
#include <string>
#include <vector>

#include "account/news_feed.h"
#include "engine/component.h"
#include "net/remote_feed.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::account {

inline constexpr const char* kNewsPanelPath = "CanvasRoot/SafeAreaUI/P_News";

class NewsMenu : public engine::Component {
 public:
  explicit NewsMenu(client::ClientContext& ctx) : ctx_(ctx) {}
  ~NewsMenu() override;

  std::string_view typeName() const override { return "NewsMenu"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  void Open();  // shows the panel and loads the feed
  void LoadNews();
  void SelectNews(int index);
  void NewsButtonPressed(int index);  // a list button: records its link, clicks, selects
  void OpenLink();
  void Close();

  std::vector<NewsInfo> newsLists;
  std::string linkToOpen;
  bool hasOpenLink = false;

 private:
  void onFetched(const net::FeedResult& result);
  void build();
  void clearDetails();
  engine::UiNode* node(const std::string& relative) const;

  client::ClientContext& ctx_;
  std::unique_ptr<net::RemoteFeed> feed_;
  int selected_ = -1;
  int loads_ = 0;
  int linksOpened_ = 0;
  std::string source_ = "None";
  bool registered_ = false;
};

// PlayerCardNews: the news panel's player card (name and sign-in platform, text and icon), which also puts
// the platform on the main menu's player card. Refreshed when created and 0.5 s after the profile says the
// card should show it again (a sign-in, a name change).
class PlayerCardNews : public engine::Component {
 public:
  explicit PlayerCardNews(client::ClientContext& ctx) : ctx_(ctx) {}

  std::string_view typeName() const override { return "PlayerCardNews"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void start() override;

  void Refresh();
  void DelayedRefresh();

  // Icons by platform: Facebook, Google, e-mail, guest.
  std::vector<std::string> platformListIcon = {"ui/platform_facebook", "ui/platform_google", "ui/platform_email",
                                               "ui/platform_guest"};

 private:
  client::ClientContext& ctx_;
  int refreshes_ = 0;
};

// The news panel, its player card and the main menu's news button, in the menu scene.
void addNewsMenu(client::ClientContext& ctx);

}  // namespace kop::account
