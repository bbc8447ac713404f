#pragma once
// A small jitter buffer for one speaker: packets come in by sequence number, possibly late, out of order
// or not at all; playback takes one slot every 20 ms. Playout starts once `depth` packets wait (so 40 ms of
// network jitter is absorbed at the default), a missing packet becomes a concealed gap, and after a few
// gaps in a row the speaker counts as silent until packets come again.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kop::comms {

class JitterBuffer {
 public:
  JitterBuffer() = default;
  JitterBuffer(size_t depth, size_t capacity) : depth_(depth), capacity_(capacity) {}

  void push(uint16_t seq, std::vector<uint8_t> packet);

  // What playback does for the next 20 ms.
  struct Slot {
    enum class Kind : uint8_t { Idle, Packet, Gap } kind = Kind::Idle;
    std::vector<uint8_t> packet;  // Packet only
  };
  Slot pop();
  bool playing() const { return playing_; }

 private:
  // Sequence numbers wrap at 2^16; ordering is taken relative to the next one to play.
  int32_t ahead(uint16_t seq) const { return int16_t(uint16_t(seq - next_)); }

  size_t depth_ = 2, capacity_ = 12;
  std::map<uint16_t, std::vector<uint8_t>> waiting_;  // by sequence number
  bool playing_ = false;
  bool started_ = false;  // next_ is meaningful
  uint16_t next_ = 0;
  int gaps_ = 0;
};

}  // namespace kop::comms
