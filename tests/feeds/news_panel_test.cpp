// The news panel, its player card and the tutorial on a menu client whose news come from a feed server on
// loopback.
#include <gtest/gtest.h>

#include "account/news_menu.h"
#include "account/user_data_manager.h"
#include "engine/ui_tree.h"
#include "feeds_cluster.h"
#include "net/tutorial_slide.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::feeds {
namespace {

using test::FeedsCluster;

const std::string kPanel = "CanvasRoot/SafeAreaUI/P_News";

// The three links cover the cases for the link button: none, a web address, and a scheme that must
// not be opened.
constexpr const char* kThreeItems = R"json([
  {"Name": "Winter", "Date": "25 December", "Message": "Snow on every map.", "URL": ""},
  {"Name": "Community", "Date": "20 December", "Message": "Meet us.", "URL": "https://kopratu.example/c"},
  {"Name": "Odd link", "Date": "1 December", "Message": "Nothing to open.", "URL": "javascript:alert(1)"}
])json";

class NewsPanel : public ::testing::Test {
 protected:
  // The feed is written before the client is added, so the client's first request already finds
  // this content.
  client::ClientContext& start(const std::string& news) {
    cluster.server.write("news.json", news);
    auto& ctx = cluster.add("ALICE");
    cluster.run(0.5);
    return ctx;
  }
  account::NewsMenu& menu(client::ClientContext& ctx) { return *ctx.controllers().get<account::NewsMenu>(); }
  engine::UiNode* node(client::ClientContext& ctx, const std::string& relative) {
    return ctx.world().ui().find(kPanel + "/" + relative);
  }
  // The count is read before opening, so the wait is for this load and not an earlier one: if it
  // was 1, it must become 2 with nothing in flight. A feed that fails still completes a load, so
  // true does not mean that news arrived.
  bool open(client::ClientContext& ctx) {
    const int loads = describe(ctx)["loads"];
    if (!ctx.world().ops().invoke("NewsMenu.Open")) return false;
    return cluster.waitFor([&] {
      auto d = describe(ctx);
      return d["loads"] == loads + 1 && !d["inFlight"].get<bool>();
    });
  }
  nlohmann::json describe(client::ClientContext& ctx) {
    nlohmann::json d;
    menu(ctx).describe(d);
    return d;
  }
  // Counts the nodes really in the list, so rows left over from an earlier opening would show.
  std::size_t rows(client::ClientContext& ctx) { return node(ctx, "NewsList/Content")->childCount(); }

  FeedsCluster cluster;
};

TEST_F(NewsPanel, ListsTheItemsAndShowsTheFirst) {
  auto& ctx = start(kThreeItems);
  EXPECT_FALSE(node(ctx, "")->visible());
  ASSERT_TRUE(open(ctx));
  EXPECT_TRUE(ctx.world().ui().find(kPanel)->visible());
  ASSERT_EQ(rows(ctx), 3u);
  // Row names and labels count from 1, so the second item is News2.
  EXPECT_EQ(node(ctx, "NewsList/Content/News2/Text")->text, "News 2");
  EXPECT_EQ(node(ctx, "NewsTitle")->text, "Winter");
  EXPECT_EQ(node(ctx, "NewsDate")->text, "25 December");
  EXPECT_EQ(node(ctx, "NewsBody")->text, "Snow on every map.");
  EXPECT_TRUE(node(ctx, "NewsList/Content/News1/Highlight")->visible());
  // The first item has an empty URL.
  EXPECT_FALSE(node(ctx, "ButtonLink")->visible());
  EXPECT_FALSE(node(ctx, "RefreshIndicator")->visible());
}

TEST_F(NewsPanel, TheLinkButtonFollowsTheChosenItemAndOpensOnePagePerDoublePress) {
  auto& ctx = start(kThreeItems);
  ASSERT_TRUE(open(ctx));
  ASSERT_TRUE(ctx.world().ui().press(kPanel + "/NewsList/Content/News2"));
  EXPECT_EQ(node(ctx, "NewsTitle")->text, "Community");
  EXPECT_TRUE(node(ctx, "NewsList/Content/News2/Highlight")->visible());
  EXPECT_FALSE(node(ctx, "NewsList/Content/News1/Highlight")->visible());
  ASSERT_TRUE(node(ctx, "ButtonLink")->visible());
  ASSERT_TRUE(ctx.world().ui().press(kPanel + "/ButtonLink"));
  // No frame runs between the two presses, so the second falls within the same double press and
  // opens nothing.
  ASSERT_TRUE(ctx.world().ui().press(kPanel + "/ButtonLink"));
  EXPECT_EQ(FeedsCluster::os(ctx).openedUrls, std::vector<std::string>{"https://kopratu.example/c"});
  // After half a second the button works again, and the next press brings the total to two.
  cluster.run(0.5);
  ASSERT_TRUE(ctx.world().ui().press(kPanel + "/ButtonLink"));
  EXPECT_EQ(FeedsCluster::os(ctx).openedUrls.size(), 2u);

  // A link that is not http(s) gets no button, and an item without one hides the previous item's.
  ASSERT_TRUE(ctx.world().ui().press(kPanel + "/NewsList/Content/News3"));
  EXPECT_FALSE(node(ctx, "ButtonLink")->visible());
  // Choosing the second item brings the button back, so the check after the next press proves that
  // the first item hides it.
  ASSERT_TRUE(ctx.world().ui().press(kPanel + "/NewsList/Content/News2"));
  ASSERT_TRUE(ctx.world().ui().press(kPanel + "/NewsList/Content/News1"));
  EXPECT_FALSE(node(ctx, "ButtonLink")->visible());
}

// An unchanged feed still rebuilds the list: three rows after two openings, not six.
TEST_F(NewsPanel, ReopeningRebuildsWithoutDuplicatesAndShowsAnEdit) {
  auto& ctx = start(kThreeItems);
  ASSERT_TRUE(open(ctx));
  ASSERT_TRUE(open(ctx));
  EXPECT_EQ(rows(ctx), 3u);
  EXPECT_EQ(describe(ctx)["source"], "NotModified");
  cluster.server.write("news.json", R"([{"Name": "Fresh", "Date": "", "Message": "", "URL": ""}])");
  ASSERT_TRUE(open(ctx));
  EXPECT_EQ(rows(ctx), 1u);
  EXPECT_EQ(node(ctx, "NewsTitle")->text, "Fresh");
  EXPECT_EQ(describe(ctx)["source"], "Fresh");
}

// An empty list is a valid answer, unlike a failed one: nothing is selected (-1), the title is
// blank and the refresh indicator stays hidden.
TEST_F(NewsPanel, AnEmptyFeedSelectsNothing) {
  auto& ctx = start("[]");
  ASSERT_TRUE(open(ctx));
  EXPECT_EQ(rows(ctx), 0u);
  EXPECT_EQ(describe(ctx)["selected"], -1);
  EXPECT_EQ(node(ctx, "NewsTitle")->text, "");
  EXPECT_FALSE(node(ctx, "RefreshIndicator")->visible());
}

TEST_F(NewsPanel, NothingFetchedShowsTheRefreshIndicatorAndTheNextOpeningRetries) {
  // With no earlier good answer in this new client there is nothing to fall back on, which is what
  // brings up the indicator.
  auto& ctx = start("not json");
  ASSERT_TRUE(open(ctx));
  EXPECT_TRUE(node(ctx, "RefreshIndicator")->visible());
  EXPECT_EQ(rows(ctx), 0u);
  cluster.server.write("news.json", kThreeItems);
  ASSERT_TRUE(open(ctx));
  EXPECT_EQ(rows(ctx), 3u);
  EXPECT_FALSE(node(ctx, "RefreshIndicator")->visible());
}

TEST_F(NewsPanel, AFailingFeedKeepsShowingTheLastGoodList) {
  auto& ctx = start(kThreeItems);
  ASSERT_TRUE(open(ctx));
  // This parses as JSON, but Name is a number; the feed is rejected for its shape and the earlier
  // list stays.
  cluster.server.write("news.json", "[{\"Name\": 5}]");
  ASSERT_TRUE(open(ctx));
  EXPECT_EQ(describe(ctx)["source"], "LastGood");
  EXPECT_EQ(rows(ctx), 3u);
  EXPECT_EQ(node(ctx, "NewsTitle")->text, "Winter");
}

TEST_F(NewsPanel, ThePlayerCardShowsTheSignInPlatform) {
  cluster.server.write("news.json", "[]");
  // The preferences are written in the prepare step, before the client starts, so the card's first
  // text already comes from them.
  auto& ctx = cluster.add("GUESTY", [](client::ClientContext& c) {
    c.world().prefs().setString(ui::prefs::kPlatform, "Guest");
    c.world().prefs().setString(ui::prefs::kUsername, "GUESTY");
  });
  cluster.run(0.5);
  EXPECT_EQ(node(ctx, "PlayerCard/NameText")->text, "GUESTY");
  EXPECT_EQ(node(ctx, "PlayerCard/PlatformText")->text, "Guest");
  EXPECT_EQ(node(ctx, "PlayerCard/PlatformIcon")->sprite, "ui/platform_guest");
  // The main menu has a card of its own, which must show the same platform.
  auto* menuCard = ctx.world().ui().find("CanvasRoot/SafeAreaUI/P_MainMenu/PlayerCardGroup/PlayerCard/PlatformText");
  ASSERT_NE(menuCard, nullptr);
  EXPECT_EQ(menuCard->text, "Guest");

  // The profile asks for a refresh (a sign-in): the card follows half a second later.
  ctx.world().prefs().setString(ui::prefs::kPlatform, "Google");
  // The new name goes through the user data and the platform through the preferences; both are set
  // before the refresh is requested.
  account::userData(ctx).username = "ALICE";
  account::userData(ctx).onPlayerCardRefresh();
  // Two steps of 0.3 seconds straddle the half-second delay: at 0.3 the old card still shows, at
  // 0.6 the new one.
  cluster.run(0.3);
  EXPECT_EQ(node(ctx, "PlayerCard/PlatformText")->text, "Guest");
  cluster.run(0.3);
  EXPECT_EQ(node(ctx, "PlayerCard/PlatformText")->text, "Google");
  EXPECT_EQ(node(ctx, "PlayerCard/NameText")->text, "ALICE");
  EXPECT_EQ(node(ctx, "PlayerCard/PlatformIcon")->sprite, "ui/platform_google");

  // Opening the panel shows the portrait the main menu's card shows now.
  ctx.world().ui().find("CanvasRoot/SafeAreaUI/P_MainMenu/PlayerCardGroup/PlayerCard/Portrait")->sprite = "ui/P03";
  // No frame runs before the check, so the portrait must be copied during the opening itself.
  ASSERT_TRUE(ctx.world().ops().invoke("NewsMenu.Open"));
  EXPECT_EQ(node(ctx, "PlayerCard/Portrait")->sprite, "ui/P03");
}

TEST(Tutorial, PagesAndButtons) {
  FeedsCluster cluster;
  auto& ctx = cluster.add("ALICE");
  cluster.run(0.2);
  auto* slide = ctx.controllers().get<net::TutorialSlide>();
  ASSERT_NE(slide, nullptr);
  // Two pages are needed because the list is later cut to two; resizing a shorter one would add
  // blank pages.
  ASSERT_GE(slide->tutsList.size(), 2u) << "the project's own pages are loaded";
  const std::string p = net::kTutorialPanelPath;
  auto shown = [&](const std::string& b) { return ctx.world().ui().find(p + "/" + b)->visible(); };
  ASSERT_TRUE(ctx.world().ops().invoke("TutorialSlide.Open"));
  EXPECT_EQ(slide->currentIndex, 0);
  EXPECT_FALSE(shown("ButtonPrevious"));
  EXPECT_TRUE(shown("ButtonNext"));
  EXPECT_EQ(ctx.world().ui().find(p + "/TitleText")->text, ctx.text().labelText(slide->tutsList[0].name));
  // The comparison above would also hold if both texts were empty.
  EXPECT_FALSE(ctx.world().ui().find(p + "/TitleText")->text.empty());
  EXPECT_EQ(ctx.world().ui().find(p + "/PictureFrame/Picture")->sprite, slide->tutsList[0].tutImage);
  EXPECT_EQ(ctx.world().ui().find(p + "/PageText")->text, "1 / " + std::to_string(slide->tutsList.size()));

  // Two pages: after "next" the previous button shows and the next one hides; further presses stay put.
  slide->tutsList.resize(2);
  // Opening again starts from the first page and sets the buttons for the shortened list.
  slide->Open();
  ASSERT_TRUE(ctx.world().ui().press(p + "/ButtonNext"));
  EXPECT_EQ(slide->currentIndex, 1);
  EXPECT_TRUE(shown("ButtonPrevious"));
  EXPECT_FALSE(shown("ButtonNext"));
  // Called directly, since the hidden button cannot stand in for a press past the last page.
  slide->Next();
  EXPECT_EQ(slide->currentIndex, 1);
  slide->Previous();
  // The first call returns to page 0 and the second must stay there.
  slide->Previous();
  EXPECT_EQ(slide->currentIndex, 0);
  EXPECT_FALSE(shown("ButtonPrevious"));

  // With no pages, the last index worked out as size minus one would wrap around in unsigned
  // arithmetic; both calls must leave the index at 0.
  slide->tutsList.clear();
  slide->Next();
  slide->Previous();
  EXPECT_EQ(slide->currentIndex, 0);
}

}  // namespace
}  // namespace kop::feeds
