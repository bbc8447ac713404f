#pragma once
#include <cstdint>
#include <random>

namespace kop::engine {

// The world's seeded random source. Same seed, same calls => same numbers, on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed = 0) : engine_(seed) {}

  void reseed(std::uint64_t seed) { engine_.seed(seed); }

  // An integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
  int range(int minInclusive, int maxExclusive);
  // A float in [min, max], both ends included; the bounds may come in either order.
  float range(float min, float max);
  // A float in [0, 1], both ends included.
  float value01() { return range(0.f, 1.f); }

  std::mt19937_64& engine() { return engine_; }

 private:
  std::mt19937_64 engine_;
};

}  // namespace kop::engine
