// One speaker's packets back in order: reordering, late packets, gaps and the silence after them.
#include <gtest/gtest.h>

#include <string>

#include "comms/jitter_buffer.h"

namespace kop::comms {
namespace {

// What playback does for the next `n` slots: the packet's first byte, '.' for a concealed gap, '_' idle.
std::string play(JitterBuffer& b, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    auto s = b.pop();
    out += s.kind == JitterBuffer::Slot::Kind::Packet ? char('0' + s.packet.at(0))
           : s.kind == JitterBuffer::Slot::Kind::Gap  ? '.'
                                                      : '_';
  }
  return out;
}

void push(JitterBuffer& b, uint16_t seq) { b.push(seq, {uint8_t(seq % 10)}); }

TEST(JitterBuffer, WaitsForTwoThenPlaysInOrderThroughReordering) {
  JitterBuffer b;
  push(b, 1);
  EXPECT_EQ(play(b, 1), "_");
  push(b, 3);  // overtook 2
  push(b, 2);
  EXPECT_EQ(play(b, 3), "123");
}

TEST(JitterBuffer, ALostPacketIsConcealedAndALateOneDropped) {
  JitterBuffer b;
  for (int s : {5, 6, 8}) push(b, uint16_t(s));
  EXPECT_EQ(play(b, 3), "56.");
  push(b, 7);  // its slot has passed
  EXPECT_EQ(play(b, 1), "8");
}

TEST(JitterBuffer, SilenceAfterAFewGapsThenStartsAgain) {
  JitterBuffer b;
  push(b, 1);
  push(b, 2);
  EXPECT_EQ(play(b, 7), "12...__");
  push(b, 40);
  push(b, 41);
  EXPECT_EQ(play(b, 2), "01");
}

TEST(JitterBuffer, SequenceNumbersWrap) {
  JitterBuffer b;
  for (int s : {65534, 65535, 0, 1}) push(b, uint16_t(s));
  EXPECT_EQ(play(b, 4), "4501");
}

}  // namespace
}  // namespace kop::comms
