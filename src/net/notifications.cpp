/*
 * Shows one-line notices and titled boxes on a UI root that is built on first need and found by
 * name after that. Each popup is appended to the history and logged before any node changes. Both
 * kinds reuse one set of nodes, so a newer text replaces the one on screen. The component
 * registers with the client's controllers in awake, and the accessor at the end looks there before
 * it makes a new one.
 */
#include "net/notifications.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/net_operations.h"

namespace kop::net {
namespace {

constexpr const char* kCanvas = "NoticeCanvas";

engine::UiNode& canvas(engine::World& world) {
  auto& ui = world.ui();
  if (auto* n = ui.find(kCanvas)) return *n;
  auto& root = ui.addRoot(kCanvas);
  root.dontDestroyOnLoad = true;
  root.sortingOrder = 100;
  auto& notice = root.addChild("Notice", engine::UiKind::Label);
  notice.setVisible(false);
  auto& box = root.addChild("NoticeBox", engine::UiKind::Panel);
  box.setVisible(false);
  box.addChild("Title", engine::UiKind::Label);
  box.addChild("Content", engine::UiKind::Label);
  auto& close = box.addChild("ButtonClose", engine::UiKind::Button);
  close.text = "OK";
  close.clickOperation = ops::kNotificationsCloseBox;
  return root;
}

}  // namespace

Notifications::~Notifications() {
  // An instance whose registration was refused has nothing to take back here.
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void Notifications::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "Notifications");
  // A refused instance leaves before it builds the canvas or binds the close operation to itself.
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  canvas(world());
  world().ops().addSimple(
      ops::kNotificationsCloseBox, [this] { CloseBox(); }, handle());
}

void Notifications::PopupNotification(const std::string& text) {
  history.push_back({{}, text});
  ctx_.log().info("notice: {}", text);
  auto* label = canvas(world()).findChild("Notice");
  label->text = text;
  label->setVisible(true);
  // The node is looked up again by path when the timer fires, so a canvas removed in the meantime
  // leaves no dangling pointer.
  invoke("HideNotice", noticeDuration, [this] {
    if (auto* n = world().ui().find(std::string(kCanvas) + "/Notice")) n->setVisible(false);
  });
}

void Notifications::PopupBoxNotification(const std::string& title, const std::string& content) {
  history.push_back({title, content});
  ctx_.log().info("notice box: {}: {}", title, content);
  auto* box = canvas(world()).findChild("NoticeBox");
  box->findChild("Title")->text = title;
  box->findChild("Content")->text = content;
  box->setVisible(true);
}

void Notifications::CloseBox() {
  if (auto* box = canvas(world()).findChild("NoticeBox")) box->setVisible(false);
}

void Notifications::describe(nlohmann::json& out) const {
  auto list = nlohmann::json::array();
  for (const auto& n : history) list.push_back({{"title", n.title}, {"text", n.text}});
  out["history"] = list;
}

Notifications& notifications(client::ClientContext& ctx) {
  if (auto* n = ctx.controllers().get<Notifications>()) return *n;
  auto& obj = ctx.world().create("Notifications");
  ctx.world().dontDestroyOnLoad(obj);
  return obj.addComponent<Notifications>(ctx);
}

}  // namespace kop::net
