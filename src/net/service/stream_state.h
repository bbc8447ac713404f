#pragma once
// The compact form of a state stream on the wire. The game writes and reads plain value lists; between the
// owner's RoomClient and every remote copy's RoomClient a list travels as a few bytes:
// - numbers are quantised to a grid that suits their size, chosen per value at each keyframe: a float or
//   vector whose every component is below kCoarseFrom in magnitude (scales, directions) goes to kFineGrid,
//   a larger one (positions and speeds in world units, where a unit is a 32-pixel tile) to kCoarseGrid, half
//   a source pixel. A value on the fine grid that grows to kCoarseFrom moves to the coarse one at once (in a
//   keyframe); one on the coarse grid stays there until the next keyframe. So the error is at most
//   kCoarseGrid / 2, and kFineGrid / 2 for a value that has stayed below kCoarseFrom since the last keyframe.
//   A value past kMaxQuantised travels as raw 32-bit floats; ints and bools are exact; strings travel whole;
// - a vector whose z is 0 on the fine grid (the game is flat) travels as two components;
// - a keyframe carries every value with its kind; a delta carries only the values whose quantised form
//   changed since the previous state the owner sent, as differences on the keyframe's grid;
// - an owner whose state does not change sends only a keyframe every keyframeInterval, not a state per tick.
// A delta applies only on top of the state right before it (a 7-bit sequence number says which): after a
// lost packet the remote copy keeps its last good state until the next keyframe.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/service/protocol.h"
#include "platform/network.h"

namespace kop::net::stream {

// Binary grids: every grid point below kMaxQuantised is exactly a float, so the error is half a grid step.
constexpr double kFineGrid = 1.0 / 1024;
constexpr double kCoarseGrid = 1.0 / 64;
constexpr double kCoarseFrom = 2;
constexpr double kMaxQuantised = 16384;

// One value as it travels: its kind (which says its grid), its grid steps (quantised numbers, ints) or its
// exact form (raw floats, strings). Both ends keep the last state as slots, so differences are exact.
struct Slot {
  uint8_t kind = 0;
  std::array<int64_t, 3> q{};
  Value exact;
  bool operator==(const Slot& o) const = default;
};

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
  std::vector<Slot> sent_;  // the state as the remote copies decode it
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
  std::vector<Slot> slots_;
  ValueList state_;
};

// What a value becomes after a trip over the wire in a keyframe (quantised numbers); exposed for tests and
// for the owner's own view of what the others see.
Value quantised(const Value& v);

}  // namespace kop::net::stream
