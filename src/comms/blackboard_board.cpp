/*
 * Cleans chat text, sorts it into a history and derives the three board lines from that history.
 * `add` is the main path: it cleans both strings, inserts the row, trims the oldest, counts the
 * message and redraws. `history_` and `order_` run in parallel, so a change to one needs the same
 * change at the same index in the other. Word masking and the rate limit are separate steps that
 * `add` does not call.
 */
#include "comms/blackboard_board.h"

#include <algorithm>
#include <cctype>

namespace kop::comms {
namespace {

// Length of the UTF-8 sequence starting with `lead` (1 for a stray continuation byte, read as one).
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

constexpr std::string_view kInertOpen = "\xE2\x80\xB9";  // U+2039 SINGLE LEFT-POINTING ANGLE QUOTATION MARK

}  // namespace

std::string inertChatText(std::string_view text, std::size_t maxCharacters) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size() && characters < maxCharacters; ++characters) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone decides the length: 0xE2 is below 0xF0, so three bytes are copied and
    // counted as one character.
    const std::size_t n = sequenceLength(lead);
    if (i + n > text.size()) break;  // a cut-off last character is dropped
    if (lead == '<') {
      out += kInertOpen;
    } else if (lead < 0x20 || lead == 0x7F) {
      out += ' ';
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string maskWords(std::string_view text, const std::vector<std::string>& words) {
  std::string out(text);
  std::string lower(text);
  // Lowering goes byte by byte and keeps the length, so a position found in `lower` is the same
  // position in `out`.
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (std::string word : words) {
    for (auto& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (word.empty()) continue;
    for (auto at = lower.find(word); at != std::string::npos; at = lower.find(word, at + word.size())) {
      out.replace(at, word.size(), std::string(word.size(), '*'));
      lower.replace(at, word.size(), std::string(word.size(), '*'));
    }
  }
  return out;
}

std::string upperName(std::string_view name) {
  std::string out(name);
  for (auto& ch : out)
    if (static_cast<unsigned char>(ch) < 0x80) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

BoardWrite BlackboardBoard::add(std::string_view sender, std::string_view chat, ChatOrder order) {
  BlackboardRow row{upperName(inertChatText(sender, kMaxSenderCharacters)), inertChatText(chat, kMaxChatCharacters)};
  // `upper_bound` lands after equal places, which keeps arrival order. The index is taken before
  // the insert, because inserting into a deque invalidates `at`.
  const auto at = std::upper_bound(order_.begin(), order_.end(), order);
  const auto index = at - order_.begin();
  order_.insert(at, order);
  history_.insert(history_.begin() + index, std::move(row));
  if (history_.size() > kMaxHistoryRows) {
    history_.pop_front();
    order_.pop_front();
  }
  ++written_;
  redrawLines();
  // Every third message after the first three starts a clean board.
  return written_ > static_cast<std::size_t>(kBoardLines) && (written_ - 1) % kBoardLines == 0 ? BoardWrite::Wiped
                                                                                               : BoardWrite::Written;
}

// Written one after the other, n messages leave the first three on the board, then, after each wipe, the
// latest (n - 4) % 3 + 1.
void BlackboardBoard::redrawLines() {
  const std::size_t n = written_;
  // With five messages, (5 - 1) % 3 + 1 = 2, so the last two rows are shown. The count includes
  // rows already trimmed, so the cap on the history does not shift the wipe cycle.
  const std::size_t onBoard = n <= static_cast<std::size_t>(kBoardLines) ? n : (n - 1) % kBoardLines + 1;
  const std::size_t first = history_.size() - std::min(onBoard, history_.size());
  for (std::size_t i = 0; i < static_cast<std::size_t>(kBoardLines); ++i) {
    shown_[i] = i < onBoard && first + i < history_.size();
    lines_[i] = shown_[i] ? history_[first + i] : BlackboardRow{};
  }
  currentIndex_ = static_cast<int>(onBoard);
}

bool ChatRateLimit::allow(const std::string& sender, double now) {
  // Expired times are dropped from the front, which relies on `now` not going backwards. With a
  // limit of six and lines at seconds 0 to 5, a try at 30 is refused and one at 60 passes. A
  // refused try is not recorded, so it does not lengthen the wait.
  auto& times = recent_[sender];
  while (!times.empty() && now - times.front() >= 60.0) times.pop_front();
  if (static_cast<int>(times.size()) >= perMinute_) return false;
  times.push_back(now);
  return true;
}

}  // namespace kop::comms
