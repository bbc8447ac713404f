#pragma once
// The compact form of a state stream on the wire. The game writes and reads plain value lists; between the
// owner's RoomClient and every remote copy's RoomClient a list travels as a few bytes:
// - numbers are quantised: floats and vector components to a grid of kGrid (error at most kGrid / 2) while
//   their magnitude stays under kMaxQuantised, otherwise they travel as raw 32-bit floats; ints and bools are
//   exact; strings travel whole;
// - a keyframe carries every value with its type; a delta carries only the values whose quantised form
//   changed since the previous state the owner sent, as differences;
// - an owner whose state does not change sends only a keyframe every keyframeInterval, not a state per tick.
// A delta applies only on top of the state right before it (a 7-bit sequence number says which): after a
// lost packet the remote copy keeps its last good state until the next keyframe.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "net/service/protocol.h"
#include "platform/network.h"

namespace kop::net::stream {

// A binary grid: every grid point below kMaxQuantised is exactly a float, so the error is kGrid / 2 at most.
constexpr double kGrid = 1.0 / 1024;
constexpr double kMaxQuantised = 16384;

// The owner side of one object's stream.
class StateEncoder {
 public:
  explicit StateEncoder(double keyframeInterval = 1.0) : keyframeInterval_(keyframeInterval) {}
  // The bytes to send for `values` at time `now` (seconds), or nothing when the remote copies already hold
  // this state and no keyframe is due.
  std::optional<wire::Bytes> encode(const ValueList& values, double now);

 private:
  double keyframeInterval_;
  bool started_ = false;
  double lastKeyframe_ = 0;
  uint8_t seq_ = 0;
  ValueList sent_;  // the state as the remote copies decode it (quantised)
};

// The remote-copy side of one object's stream.
class StateDecoder {
 public:
  enum class Result : uint8_t { Applied, WaitingForKeyframe, Malformed };
  // Applies one received state; on Applied, state() is the owner's state as sent.
  Result apply(std::span<const uint8_t> bytes);
  const ValueList& state() const { return state_; }

 private:
  bool hasBase_ = false;
  uint8_t seq_ = 0;
  ValueList state_;
};

// What a value becomes after a trip over the wire (quantised numbers); exposed for tests and for the owner's
// own view of what the others see.
Value quantised(const Value& v);

}  // namespace kop::net::stream
