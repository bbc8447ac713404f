#pragma once
// EmoteBubble: the emote picture or quick-chat phrase over an avatar, on every copy of it. The owner's copy
// closes it for everyone 3 s after the last display (`CloseEmoteCanvas`); a new display restarts the time.
// A still emote that may not mirror keeps reading the right way round whichever way the avatar faces.
#include <string>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::comms {

class EmoteBubble : public engine::Component {
 public:
  explicit EmoteBubble(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "EmoteBubble"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void update() override;

  void DisplayQuickchat(const std::string& teks);
  void DisplayEmote(const std::string& emoteID);
  void CloseEmoteCanvas();

  float emoteCooldown = 3.0f;
  float emoteTimer = 0.0f;
  bool canEmoteFlip = false;

 private:
  bool mine() const;
  void open();
  client::ClientContext& ctx_;
  bool shown_ = false;
  std::string shownText_, shownEmote_;
};

// Every avatar of the game carries a bubble (added after the avatar's own parts).
void addBubbleToAvatars(client::ClientContext& ctx);

}  // namespace kop::comms
