#pragma once
// Notices shown to the player: a one-line notice (`PopupNotification`) and a titled box
// (`PopupBoxNotification`). One per client, kept across scene loads; the texts are already localised by the
// caller. They are drawn from the UI root "NoticeCanvas" and every notice shown is kept in `history` so that
// scripts and tests can read what the player was told.
//
//   net::notifications(ctx).PopupNotification(ctx.text().text("CODECOPIED"));
#include <string>
#include <vector>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::net {

struct Notice {
  std::string title;  // empty for a one-line notice
  std::string text;
};

class Notifications : public engine::Component {
 public:
  explicit Notifications(client::ClientContext& ctx) : ctx_(ctx) {}
  ~Notifications() override;

  std::string_view typeName() const override { return "Notifications"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  void PopupNotification(const std::string& text);
  void PopupBoxNotification(const std::string& title, const std::string& content);
  void CloseBox();

  std::vector<Notice> history;  // every notice shown in this run, oldest first
  float noticeDuration = 2.5f;  // a one-line notice hides itself after this long

 private:
  client::ClientContext& ctx_;
  bool registered_ = false;
};

// The client's notices, created on first use.
Notifications& notifications(client::ClientContext& ctx);

}  // namespace kop::net
