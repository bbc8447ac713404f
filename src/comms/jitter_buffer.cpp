#include "comms/jitter_buffer.h"

namespace kop::comms {

namespace {
constexpr int kGapsBeforeSilence = 3;  // 60 ms of nothing: the speaker stopped (or the link did)
}

void JitterBuffer::push(uint16_t seq, std::vector<uint8_t> packet) {
  if (!started_) {
    started_ = true;
    next_ = seq;
  }
  int32_t distance = ahead(seq);
  if (distance < 0) {
    if (playing_) return;  // too late: its slot has been played or concealed
    next_ = seq;           // still filling: an earlier packet overtaken on the way starts the run
  } else if (distance >= int32_t(capacity_)) {
    waiting_.clear();  // far ahead: the sender restarted or we fell behind; start over from here
    playing_ = false;
    next_ = seq;
  }
  waiting_[seq] = std::move(packet);
}

JitterBuffer::Slot JitterBuffer::pop() {
  Slot slot;
  if (!playing_) {
    if (waiting_.size() < depth_) return slot;
    playing_ = true;
    gaps_ = 0;
  }
  std::erase_if(waiting_, [&](const auto& entry) { return ahead(entry.first) < 0; });
  auto it = waiting_.find(next_);
  ++next_;
  if (it != waiting_.end()) {
    slot.kind = Slot::Kind::Packet;
    slot.packet = std::move(it->second);
    waiting_.erase(it);
    gaps_ = 0;
    return slot;
  }
  if (++gaps_ > kGapsBeforeSilence) {
    playing_ = false;
    if (waiting_.empty()) started_ = false;
    return slot;
  }
  slot.kind = Slot::Kind::Gap;
  return slot;
}

}  // namespace kop::comms
