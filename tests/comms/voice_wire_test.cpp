// The frame batch on the wire: what the relay packs, the client reads back exactly, and nothing else.
#include <gtest/gtest.h>

#include "net/service/voice_wire.h"

namespace kop::net::voice {
namespace {

// Packs voice frames into one buffer and reads them back, holding the writers and the readers to
// each other. Appending frame by frame must give the same bytes as encoding the whole message, and
// the in-place reader must agree with the decoder that returns whole messages. Broken batches are
// made by small edits to a good one, and the last test puts single frames on their way to the
// relay through a similar comparison.
Bytes batchOf(const std::vector<FrameFrom>& frames) { return encode(ToClient{FrameBatch{frames}}); }

TEST(VoiceFrameBatch, PackedFramesReadBackInOrderAndInPlace) {
  // The sequence numbers are both ends of the 16-bit range and one actor is negative, so a lost
  // byte or sign shows up.
  const std::vector<FrameFrom> frames = {
      {7, 65535, Bytes(60, 0x11)}, {-2, 0, Bytes(1, 0x22)}, {9, 3, Bytes(320, 0x33)}};
  Bytes wire;
  beginFrameBatch(wire);
  for (const auto& f : frames) ASSERT_TRUE(appendToFrameBatch(wire, f.actor, f.seq, f.opus));
  EXPECT_EQ(wire, batchOf(frames));
  EXPECT_EQ(framesInBatch(wire), 3u);
  EXPECT_EQ(wire.size(),
            kFrameBatchHeaderBytes + batchedFrameBytes(60) + batchedFrameBytes(1) + batchedFrameBytes(320));

  auto views = decodeFrameBatch(wire);
  ASSERT_TRUE(views);
  ASSERT_EQ(views->size(), 3u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ((*views)[i].actor, frames[i].actor);
    EXPECT_EQ((*views)[i].seq, frames[i].seq);
    EXPECT_EQ(Bytes((*views)[i].opus.begin(), (*views)[i].opus.end()), frames[i].opus);
    // Each view must point into wire and not at a copy, so views can't be used once the buffer is
    // written again, as beginFrameBatch does below.
    EXPECT_GE((*views)[i].opus.data(), wire.data());
    EXPECT_LT((*views)[i].opus.data(), wire.data() + wire.size());
  }
  auto message = decodeToClient(wire);
  ASSERT_TRUE(message);
  const auto& decoded = std::get<FrameBatch>(*message).frames;
  ASSERT_EQ(decoded.size(), 3u);
  EXPECT_EQ(decoded[2].opus, frames[2].opus);

  beginFrameBatch(wire);  // the buffer starts afresh for the next tick
  EXPECT_EQ(framesInBatch(wire), 0u);
  ASSERT_TRUE(decodeFrameBatch(wire));
  EXPECT_TRUE(decodeFrameBatch(wire)->empty());
}

TEST(VoiceFrameBatch, ABatchHoldsAtMostItsCountOfFrames) {
  Bytes wire;
  beginFrameBatch(wire);
  const Bytes opus(1, 0x44);
  for (size_t i = 0; i < kMaxBatchFrames; ++i) ASSERT_TRUE(appendToFrameBatch(wire, 1, uint16_t(i), opus));
  // A refused frame must leave the buffer as it was: the decode below still finds a whole batch.
  EXPECT_FALSE(appendToFrameBatch(wire, 1, 0, opus));
  auto views = decodeFrameBatch(wire);
  ASSERT_TRUE(views);
  EXPECT_EQ(views->size(), kMaxBatchFrames);
}

TEST(VoiceFrameBatch, AnythingButAWholeBatchOfAKnownVersionIsRefused) {
  const Bytes good = batchOf({{1, 5, Bytes(4, 0x55)}, {2, 6, Bytes(4, 0x66)}});
  ASSERT_TRUE(decodeFrameBatch(good));
  // Each edit gets a fresh copy of the good batch, so faults don't add up from case to case.
  auto changed = [&](auto edit) {
    Bytes b = good;
    edit(b);
    return b;
  };
  // The length takes two bytes, low byte first, as the case over the ceiling writes it.
  const size_t firstLength = kFrameBatchHeaderBytes + 6;  // after actor and sequence number
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"another version", changed([](Bytes& b) { b[1] = kFrameBatchVersion + 1; })},
      {"more frames counted than present", changed([](Bytes& b) { b[2] = 3; })},
      {"fewer frames counted than present", changed([](Bytes& b) { b[2] = 1; })},
      {"a frame running past the end", changed([&](Bytes& b) { b[firstLength] = 200; })},
      {"an empty frame", changed([&](Bytes& b) { b[firstLength] = 0; })},
      {"a frame over the wire ceiling", changed([&](Bytes& b) {
         b[firstLength] = uint8_t((kMaxFrameBytes + 1) & 0xff);
         b[firstLength + 1] = uint8_t((kMaxFrameBytes + 1) >> 8);
       })},
      {"a trailing byte", changed([](Bytes& b) { b.push_back(0); })},
      {"cut short", changed([](Bytes& b) { b.pop_back(); })},
      {"header only, no count", Bytes(good.begin(), good.begin() + 2)},
      {"a single frame, not a batch", encode(ToClient{FrameFrom{1, 5, Bytes(4, 0x55)}})},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(decodeFrameBatch(c.bytes)) << c.what;
    // decodeToClient also takes other kinds of message, such as the single frame, so it has to
    // refuse only bytes that still start with the batch's kind. The empty case has no first byte
    // to compare.
    if (!c.bytes.empty() && c.bytes[0] == good[0]) {
      EXPECT_FALSE(decodeToClient(c.bytes)) << c.what;
    }
  }
}

TEST(VoiceFrame, TheRelayReadsAFrameInPlaceWithTheSameChecksAsTheDecoder) {
  const Bytes frame = encode(ToRelay{Frame{258, Bytes(60, 0x77)}});
  auto view = viewFrame(frame);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->seq, 258);
  EXPECT_EQ(view->opus.size(), 60u);
  // The kind takes one byte and the sequence number two, so the sound starts at offset 3.
  EXPECT_EQ(view->opus.data(), frame.data() + 3);
  const Bytes refused[] = {{},
                           {kFrameKind},
                           {kFrameKind, 1, 0},
                           encode(ToRelay{Leave{}}),
                           encode(ToRelay{Frame{1, Bytes(kMaxFrameBytes + 1, 1)}})};
  for (const auto& bytes : refused) {
    EXPECT_FALSE(viewFrame(bytes));
    // Decoding may still succeed with another message, as for Leave; only a Frame is ruled out.
    EXPECT_FALSE(decodeToRelay(bytes) && std::holds_alternative<Frame>(*decodeToRelay(bytes)));
  }
}

}  // namespace
}  // namespace kop::net::voice
