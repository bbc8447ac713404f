/*
 * Small float vectors for positions and directions, passed by value and usable in constant
 * expressions except where a square root is needed. Equality is exact per component, so computed
 * values that differ by rounding compare unequal.
 */
#pragma once
#include <cmath>

namespace kop {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2&) const = default;
  float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vec3&) const = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  // Like the engine's normalise: a vector shorter than 1e-5 becomes zero.
  Vec3 normalized() const {
    float l = length();
    // The cutoff also avoids dividing by zero. For example, (3, 4, 0) has length 5 and gives (0.6,
    // 0.8, 0).
    return l < 1e-5f ? Vec3{} : Vec3{x / l, y / l, z / l};
  }
  Vec2 xy() const { return {x, y}; }
};

// t is not clamped: from 0 to 10, 0.25 gives 2.5 and 1.5 gives 15.
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

}  // namespace kop
