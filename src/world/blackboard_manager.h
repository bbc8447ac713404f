#pragma once
// BlackboardManager: the map's blackboard chat, a scene object with a fixed view id. The avatar's interact
// button opens and closes its panel ("BlackboardChat.Open"); the send button ("BlackboardChat.Send") writes
// the text field's message to every client (`CreateChat`, buffered, so a late joiner gets the whole history
// replayed). Each message carries the server time its sender stamped on it, which with the sender's actor
// gives its place: every client, the sender and a late joiner too, sorts the history list and the three
// lines of the board in the map by it (comms::BlackboardBoard); the match start closes the panel.
//
// A message is player input shown to everyone. Before it is sent and again as it arrives it is cut to the
// board's length, its forbidden words are masked and its '<' made inert for the rich text; lines over a
// sender's share per minute (counted on the server's clock, so every client and a late joiner's replay
// agree) are dropped, and so is a line whose stamp lies further from the server's relay time than any honest
// clock does (it would jump the queue or dodge the count). The name shown is the sending player's own nickname when the
// room still knows it.
#include <string>
#include <vector>

#include "comms/blackboard_board.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client
namespace kop::engine {
class UiNode;
}

namespace kop::world {

inline constexpr int kBlackboardViewId = 40;
inline constexpr const char* kBlackboardPanelPath = "CanvasRoot/SafeAreaUI/BlackboardChat";

class BlackboardManager : public engine::Component {
 public:
  explicit BlackboardManager(client::ClientContext& ctx);
  ~BlackboardManager() override;
  std::string_view typeName() const override { return "BlackboardManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  void ShowBlackboardUI();  // open if closed, close if open
  void closePanel();
  void SendChat();
  void CreateChat(const std::string& sender, const std::string& chat, float sentAt);

  const comms::BlackboardBoard& board() const { return board_; }
  bool panelOpen() const;

 private:
  client::NetView* view() const;
  std::string cleanText(const std::string& text) const;
  void buildPanel();
  void buildBoardLines();
  void showBoard();
  void showHistory();
  void addHistoryRow(engine::UiNode& content, const comms::BlackboardRow& row);

  client::ClientContext& ctx_;
  comms::BlackboardBoard board_;
  comms::ChatRateLimit received_;  // by sending actor, on the server's clock
  std::vector<std::string> badWords_;
  std::vector<engine::ObjectHandle> chatSlots_;  // the three lines in the map: name text, message text
  int refused_ = 0;
  bool registered_ = false;
};

}  // namespace kop::world
