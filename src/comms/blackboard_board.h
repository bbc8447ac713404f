#pragma once
// BlackboardBoard: what the room's blackboard holds, apart from any scene: the history every client keeps,
// the three lines written on the board in the map (wiped clean when a fourth message arrives), and the
// limits a message must keep to before it is sent or shown.
//
// Messages do not reach every client in one order: the sender shows its own line at once, the others when
// the server relays it, so two lines written at the same instant would swap places on some boards. Each line
// therefore carries its place (`ChatOrder`: the server time its sender stamped on it, then the sender's actor
// number), every board keeps its history sorted by that place, and the three lines in the map are worked out
// from the sorted history. Every client, a late joiner too, ends with the same board.
//
// Messages are player input shown to everyone: the text a board keeps is cut to `kMaxChatCharacters`
// UTF-8 characters and made inert for the UI's rich text (a '<' becomes the look-alike U+2039, so no tag
// can form), and a sender may write at most `kMaxLinesPerMinute` lines in any sixty seconds.
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kop::comms {

inline constexpr std::size_t kMaxChatCharacters = 80;
inline constexpr std::size_t kMaxSenderCharacters = 24;
inline constexpr int kMaxLinesPerMinute = 6;
inline constexpr int kBoardLines = 3;
// The history keeps the latest messages only, so a long room cannot grow it without bound.
inline constexpr std::size_t kMaxHistoryRows = 200;

struct BlackboardRow {
  std::string playerName;  // upper case
  std::string chatText;
  bool operator==(const BlackboardRow&) const = default;
};

// What writing a message did to the board in the map.
enum class BoardWrite { Written, Wiped };

// A line's place on every board: earlier `sentAt` first, then the lower actor; equal places keep arrival
// order (one sender's lines reach everyone in the order it wrote them).
struct ChatOrder {
  float sentAt = 0;
  int actor = 0;
  bool operator<(const ChatOrder& o) const { return sentAt != o.sentAt ? sentAt < o.sentAt : actor < o.actor; }
};

// Cuts `text` to `maxCharacters` UTF-8 characters (never inside a character) and turns every '<' into
// U+2039 so that the rich text shows it as written. Control characters (line breaks included) become spaces.
std::string inertChatText(std::string_view text, std::size_t maxCharacters);
// Every occurrence of a forbidden word (compared ignoring ASCII case) replaced by as many '*'.
std::string maskWords(std::string_view text, const std::vector<std::string>& words);
// ASCII upper case; other characters are kept as they are.
std::string upperName(std::string_view name);

class BlackboardBoard {
 public:
  // Adds a received message at its place in the history; the board in the map then shows what the whole
  // sorted history leaves on it (Wiped when this message was the one that wiped it).
  BoardWrite add(std::string_view sender, std::string_view chat, ChatOrder order);

  const std::deque<BlackboardRow>& history() const { return history_; }
  // The lines of the board in the map; a hidden line is empty.
  const BlackboardRow& line(int index) const { return lines_[static_cast<std::size_t>(index)]; }
  bool lineShown(int index) const { return shown_[static_cast<std::size_t>(index)]; }
  int currentIndex() const { return currentIndex_; }

 private:
  void redrawLines();

  std::deque<BlackboardRow> history_;
  std::deque<ChatOrder> order_;  // the place of each history row
  std::size_t written_ = 0;      // every message ever added, also those the history has let go
  BlackboardRow lines_[kBoardLines];
  bool shown_[kBoardLines] = {false, false, false};
  int currentIndex_ = 0;
};

// Lines per sender per minute. Time is the caller's clock (seconds); each sender's recent times are kept.
class ChatRateLimit {
 public:
  explicit ChatRateLimit(int perMinute = kMaxLinesPerMinute) : perMinute_(perMinute) {}
  // True, and the line counted, when `sender` may write one more line at `now`.
  bool allow(const std::string& sender, double now);

 private:
  int perMinute_;
  std::map<std::string, std::deque<double>> recent_;
};

}  // namespace kop::comms
