#include "comms/blackboard_board.h"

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

BoardWrite BlackboardBoard::add(std::string_view sender, std::string_view chat) {
  BlackboardRow row{upperName(inertChatText(sender, kMaxSenderCharacters)), inertChatText(chat, kMaxChatCharacters)};
  history_.push_back(row);
  if (history_.size() > kMaxHistoryRows) history_.pop_front();
  if (currentIndex_ < kBoardLines) {
    lines_[currentIndex_] = row;
    shown_[currentIndex_] = true;
    ++currentIndex_;
    return BoardWrite::Written;
  }
  lines_[0] = row;
  for (int i = 1; i < kBoardLines; ++i) {
    lines_[i] = {};
    shown_[i] = false;
  }
  currentIndex_ = 1;
  return BoardWrite::Wiped;
}

bool ChatRateLimit::allow(const std::string& sender, double now) {
  auto& times = recent_[sender];
  while (!times.empty() && now - times.front() >= 60.0) times.pop_front();
  if (static_cast<int>(times.size()) >= perMinute_) return false;
  times.push_back(now);
  return true;
}

}  // namespace kop::comms
