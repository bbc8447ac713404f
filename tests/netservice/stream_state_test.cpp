// The compact state stream: quantised values within their stated error, deltas that only apply in sequence,
// keyframes that mend a broken chain, still owners that go quiet, and bytes that never decode into nonsense.
#include <gtest/gtest.h>
#include <cmath>
#include <random>

#include "net/service/stream_state.h"

namespace kop::net::stream {
namespace {

// The largest distance between what was sent and what arrived, over every number of the two lists.
double worstError(const ValueList& sent, const ValueList& got) {
  EXPECT_EQ(sent.size(), got.size());
  double worst = 0;
  for (size_t i = 0; i < sent.size() && i < got.size(); ++i) {
    EXPECT_EQ(sent[i].index(), got[i].index()) << "value " << i << " changed type";
    if (auto* f = std::get_if<float>(&sent[i])) worst = std::max(worst, double(std::abs(*f - std::get<float>(got[i]))));
    if (auto* v = std::get_if<Vec3>(&sent[i])) {
      Vec3 g = std::get<Vec3>(got[i]);
      worst =
          std::max({worst, double(std::abs(v->x - g.x)), double(std::abs(v->y - g.y)), double(std::abs(v->z - g.z))});
    }
    if (!std::holds_alternative<float>(sent[i]) && !std::holds_alternative<Vec3>(sent[i])) {
      EXPECT_EQ(sent[i], got[i]);
    }
  }
  return worst;
}

TEST(StreamState, EveryKindOfValueArrivesWithinItsErrorInKeyframesAndDeltas) {
  struct Case {
    const char* what;
    Value first, second;
    double error;  // allowed distance per number
  };
  const float big = 3.0e6f;  // past the grid's range: travels as a raw float, exactly
  const double fine = kFineGrid / 2, coarse = kCoarseGrid / 2;
  const std::vector<Case> cases = {
      {"position in the plane", Vec3(12.3456f, -7.891f, 0), Vec3(12.8456f, -7.391f, 0), coarse},
      {"position off the plane", Vec3(12.3456f, -7.891f, 0.5f), Vec3(12.8456f, -7.391f, 0.25f), coarse},
      {"position near the range's end", Vec3(16383.9f, -16383.9f, 1), Vec3(-16383.9f, 16383.9f, -1), coarse},
      {"position past the range", Vec3(big, 1, 2), Vec3(big, -1, 2.5f), 0},
      {"position that comes close to the origin keeps its coarse grid", Vec3(5, -3, 0), Vec3(0.01f, -0.3f, 0), coarse},
      {"label scale that flips", Vec3(0.01f, 0.01f, 0.01f), Vec3(-0.01f, 0.01f, 0.01f), fine},
      {"scale that changes on the fine grid", Vec3(1.5f, 1, 1), Vec3(1.75f, -1, 1), fine},
      {"z below the fine grid is the plane", Vec3(0.5f, 0.25f, 0.0004f), Vec3(0.75f, 0.25f, -0.0004f), fine},
      {"small float", 0.0004f, -0.0007f, fine},
      {"speed", 8.0f, -9.7f, coarse},
      {"float past the range", -big, big, 0},
      {"int extremes", int32_t(INT32_MIN), int32_t(INT32_MAX), 0},
      {"bool", true, false, 0},
      {"string", std::string("robber"), std::string("police"), 0},
      {"non-finite float becomes 0", std::numeric_limits<float>::infinity(), std::nanf(""), 0},
  };
  for (const Case& c : cases) {
    StateEncoder owner(10.0);
    StateDecoder copy;
    ValueList first = {c.first, int32_t(1)}, second = {c.second, int32_t(2)};
    auto key = owner.encode(first, 0);
    ASSERT_TRUE(key) << c.what;
    ASSERT_EQ(copy.apply(*key), StateDecoder::Result::Applied) << c.what;
    auto delta = owner.encode(second, 0.05);
    ASSERT_TRUE(delta) << c.what;
    EXPECT_FALSE((*delta)[0] & 0x80) << c.what << ": the second state is a delta";
    ASSERT_EQ(copy.apply(*delta), StateDecoder::Result::Applied) << c.what;
    if (std::string(c.what).starts_with("non-finite")) {
      EXPECT_EQ(copy.state()[0], Value(0.f)) << c.what;
      continue;
    }
    EXPECT_LE(worstError(second, copy.state()), c.error) << c.what;
    StateDecoder fresh;  // the keyframe alone
    ASSERT_EQ(fresh.apply(*key), StateDecoder::Result::Applied);
    EXPECT_LE(worstError(first, fresh.state()), c.error) << c.what;
  }
}

TEST(StreamState, ALostDeltaFreezesTheCopyUntilTheNextKeyframe) {
  StateEncoder owner(1.0);
  StateDecoder copy;
  auto avatar = [](double t) {
    return ValueList{Vec3(float(20 + 10 * t), float(-8 - 3 * t), 0), Vec3(-1, 1, 1), Vec3(10, -3, 0), true};
  };
  std::vector<StateDecoder::Result> results;
  size_t deltaBytes = 0, deltas = 0;
  double t = 0;
  for (int tick = 0; tick < 45; ++tick) {
    t = tick * 0.05;
    auto bytes = owner.encode(avatar(t), t);
    ASSERT_TRUE(bytes) << "a moving owner sends every tick";
    bool keyframe = (*bytes)[0] & 0x80;
    if (!keyframe) deltaBytes += bytes->size(), ++deltas;
    if (tick == 5) continue;  // lost on the way
    StateDecoder::Result r = copy.apply(*bytes);
    results.push_back(r);
    if (tick < 5) {
      EXPECT_EQ(r, StateDecoder::Result::Applied) << tick;
    }
    if (tick > 5 && tick < 20) {
      EXPECT_EQ(r, StateDecoder::Result::WaitingForKeyframe) << tick;
    }
    if (tick >= 20) {
      EXPECT_EQ(r, StateDecoder::Result::Applied) << tick << (tick == 20 ? ": the keyframe" : "");
      EXPECT_LE(worstError(avatar(t), copy.state()), kCoarseGrid / 2) << tick;
    }
    if (tick > 5 && tick < 20) {
      EXPECT_LE(worstError(avatar(0.2), copy.state()), kCoarseGrid / 2) << "held at tick 4";
    }
  }
  // Only the position changes, by about half a unit a tick, in the plane: the header, the mask and one byte
  // for each of x and y.
  EXPECT_LE(double(deltaBytes) / double(deltas), 4.0);
}

TEST(StreamState, AStillOwnerSendsOnlyKeyframesAndAShapeChangeForcesOne) {
  StateEncoder owner(1.0);
  StateDecoder copy;
  ValueList still = {Vec3(4, 5, 0), 3.5f};
  int sent = 0;
  for (int tick = 0; tick < 60; ++tick)
    if (auto b = owner.encode(still, tick * 0.05)) {
      ++sent;
      EXPECT_TRUE((*b)[0] & 0x80);
      EXPECT_EQ(copy.apply(*b), StateDecoder::Result::Applied);
    }
  EXPECT_EQ(sent, 3) << "at 0, 1 and 2 s";
  // Jitter below the grid is no change either.
  EXPECT_FALSE(owner.encode({Vec3(4.0001f, 5, 0), 3.5f}, 2.51));
  // A value that changes type, or one more value, cannot be a delta.
  auto retyped = owner.encode({Vec3(4, 5, 0), int32_t(3)}, 2.52);
  ASSERT_TRUE(retyped);
  EXPECT_TRUE((*retyped)[0] & 0x80);
  // A vector leaving the plane needs its third component back.
  auto raised = owner.encode({Vec3(4, 5, 0.5f), int32_t(3)}, 2.525);
  ASSERT_TRUE(raised);
  EXPECT_TRUE((*raised)[0] & 0x80);
  auto longer = owner.encode({Vec3(4, 5, 0), int32_t(3), std::string("x")}, 2.53);
  ASSERT_TRUE(longer);
  EXPECT_TRUE((*longer)[0] & 0x80);
  ASSERT_EQ(copy.apply(*longer), StateDecoder::Result::Applied);
  EXPECT_EQ(copy.state().size(), 3u);

  // A speed that starts from rest leaves the fine grid: a keyframe, then short deltas on the coarse grid.
  StateEncoder runner(10.0);
  ASSERT_TRUE(runner.encode({0.f}, 0));
  auto started = runner.encode({8.0f}, 0.05);
  ASSERT_TRUE(started);
  EXPECT_TRUE((*started)[0] & 0x80);
  auto faster = runner.encode({8.5f}, 0.1);
  ASSERT_TRUE(faster);
  EXPECT_FALSE((*faster)[0] & 0x80);
  EXPECT_EQ(faster->size(), 3u) << "header, mask, one byte of difference";
}

TEST(StreamState, DamagedStatesAreRefusedAndLeaveTheCopyAsItWas) {
  StateEncoder owner(10.0);
  ValueList a = {Vec3(1, 2, 3), int32_t(7), std::string("abc"), 2.5f, false, Vec3(1e6f, 0, 0)};
  ValueList b = {Vec3(1.5f, 2, 3), int32_t(9), std::string("abd"), 2.5f, true, Vec3(1e6f, 1, 0)};
  wire::Bytes key = *owner.encode(a, 0), delta = *owner.encode(b, 0.05);
  for (const wire::Bytes* sample : {&key, &delta}) {
    for (size_t n = 0; n < sample->size(); ++n) {
      StateDecoder copy;
      ASSERT_EQ(copy.apply(key), StateDecoder::Result::Applied);
      auto r = copy.apply(std::span(sample->data(), n));
      EXPECT_NE(r, StateDecoder::Result::Applied) << "prefix of " << n << " bytes";
      ValueList expected;
      for (const Value& v : a) expected.push_back(quantised(v));
      EXPECT_EQ(copy.state(), expected);
    }
  }
  // Random damage must never crash; whatever still applies has the table's shape.
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    wire::Bytes damaged = i % 2 ? key : delta;
    damaged[rng() % damaged.size()] = uint8_t(rng());
    StateDecoder copy;
    copy.apply(key);
    if (copy.apply(damaged) == StateDecoder::Result::Applied) {
      EXPECT_LE(copy.state().size(), size_t(wire::kMaxValues));
    }
  }
  // A forged difference far past any legal one is refused, never added (it would overflow the value).
  for (const ValueList& base : {ValueList{int32_t(INT32_MAX)}, ValueList{Vec3(30, -20, 0)}}) {
    StateEncoder forger(10.0);
    StateDecoder copy;
    wire::Bytes start = *forger.encode(base, 0);
    ASSERT_EQ(copy.apply(start), StateDecoder::Result::Applied);
    const uint8_t seq = uint8_t((start[0] + 1) & 0x7f);
    wire::Bytes huge = {seq, 0x01, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01, 0x00};
    if (std::holds_alternative<int32_t>(base[0])) huge.pop_back();
    EXPECT_EQ(copy.apply(huge), StateDecoder::Result::Malformed);
    EXPECT_EQ(copy.state()[0], quantised(base[0]));
  }
  StateDecoder copy;
  EXPECT_EQ(copy.apply(delta), StateDecoder::Result::WaitingForKeyframe) << "a delta needs a keyframe first";
  EXPECT_EQ(copy.apply(wire::Bytes{0x80, 33}), StateDecoder::Result::Malformed) << "more values than allowed";
  EXPECT_EQ(copy.apply(wire::Bytes{0x80, 1, 0x0f}), StateDecoder::Result::Malformed) << "unknown kind";
}

}  // namespace
}  // namespace kop::net::stream
