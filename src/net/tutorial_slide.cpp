/*
 * Loads the tutorial pages from JSON and shows them one at a time in a panel of the UI tree.
 * addTutorial merges the layout, creates the component and fills its page list; awake() then ties
 * the four operations to Open, Next, Previous and Close. The first three settle currentIndex and
 * pass it to ShowSlide, which does the drawing and never changes the index itself. Nodes are
 * looked up by path on each use, and an absent one is skipped.
 */
#include "net/tutorial_slide.h"

#include <spdlog/spdlog.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "client/context.h"
#include "engine/game_object.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/net_operations.h"
#include "net/screen_loader.h"
#include "ui/localisation.h"

namespace kop::net {

engine::Status loadTutorialPages(const std::string& file, std::vector<TutsInfo>& out) {
  std::ifstream in(file);
  if (!in) return engine::Status::failure("cannot open " + file);
  // With exceptions off, malformed JSON gives a discarded value, which is no array either, so
  // syntax errors end in the failure below.
  auto doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_array()) return engine::Status::failure(file + " is not a JSON array");
  std::vector<TutsInfo> pages;
  for (const auto& page : doc) {
    if (!page.is_object()) return engine::Status::failure(file + ": a page is not an object");
    TutsInfo info;
    info.name = page.value("name", "");
    info.tutImage = page.value("tutImage", "");
    info.description = page.value("description", "");
    pages.push_back(std::move(info));
  }
  // Replaced only once every page has been read: after a failure the caller's list is as it was.
  out = std::move(pages);
  return engine::Status::success();
}

TutorialSlide::~TutorialSlide() {
  // An instance whose registration was refused must not unregister itself.
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void TutorialSlide::describe(nlohmann::json& out) const {
  out["currentIndex"] = currentIndex;
  out["pages"] = tutsList.size();
  // The title is the raw text key, not the localised text. With no pages currentIndex is still 0,
  // which would index past the end.
  out["title"] = tutsList.empty() ? std::string() : tutsList[std::size_t(currentIndex)].name;
}

void TutorialSlide::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "TutorialSlide");
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  auto& ops = world().ops();
  const auto h = handle();
  ops.addSimple(
      ops::kTutorialSlideOpen, [this] { Open(); }, h);
  ops.addSimple(
      ops::kTutorialSlideNext, [this] { Next(); }, h);
  ops.addSimple(
      ops::kTutorialSlidePrevious, [this] { Previous(); }, h);
  ops.addSimple(
      ops::kTutorialSlideClose, [this] { Close(); }, h);
  if (auto* panel = world().ui().find(kTutorialPanelPath)) panel->setVisible(false);
}

engine::UiNode* TutorialSlide::node(const std::string& relative) const {
  return world().ui().find(std::string(kTutorialPanelPath) + "/" + relative);
}

void TutorialSlide::Open() {
  if (auto* panel = world().ui().find(kTutorialPanelPath)) panel->setVisible(true);
  currentIndex = 0;
  ShowSlide(0);
}

void TutorialSlide::Close() {
  if (auto* panel = world().ui().find(kTutorialPanelPath)) panel->setVisible(false);
}

void TutorialSlide::ShowSlide(int index) {
  const int count = int(tutsList.size());
  // An empty list lands here even for index 0, as Open() passes it; texts and picture keep their
  // previous content.
  if (index < 0 || index >= count) {
    if (auto* b = node("ButtonPrevious")) b->setVisible(false);
    if (auto* b = node("ButtonNext")) b->setVisible(false);
    return;
  }
  const auto& page = tutsList[std::size_t(index)];
  auto& texts = ctx_.text();
  if (auto* t = node("TitleText")) t->text = texts.labelText(page.name);
  if (auto* t = node("BodyText")) t->text = texts.labelText(page.description);
  if (auto* p = node("PictureFrame/Picture")) p->sprite = page.tutImage;
  if (auto* t = node("PageText")) t->text = std::to_string(index + 1) + " / " + std::to_string(count);
  if (auto* b = node("ButtonPrevious")) b->setVisible(index > 0);
  // With three pages, index 2 reads "3 / 3" with only the previous button shown; a single page
  // shows neither.
  if (auto* b = node("ButtonNext")) b->setVisible(index != count - 1);
}

void TutorialSlide::Next() {
  if (tutsList.empty()) return;
  if (currentIndex < int(tutsList.size()) - 1) ++currentIndex;
  ShowSlide(currentIndex);
}

void TutorialSlide::Previous() {
  if (tutsList.empty()) return;
  if (currentIndex > 0) --currentIndex;
  ShowSlide(currentIndex);
}

void addTutorial(client::ClientContext& ctx) {
  auto& world = ctx.world();
  // Merged before the component exists, so that awake() can find the panel and hide it.
  if (auto st = mergeScreen(world, "tutorial.json", "CanvasRoot/SafeAreaUI"); !st)
    ctx.log().error("tutorial layout: {}", st.message);
  auto& slide = world.create("TutorialSlide").addComponent<TutorialSlide>(ctx);
  if (auto st = loadTutorialPages(ctx.contentDir() + "/ui/tutorial_pages.json", slide.tutsList); !st)
    ctx.log().error("tutorial pages: {}", st.message);
}

}  // namespace kop::net
