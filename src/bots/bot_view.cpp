#include "bots/bot_view.h"

#include <algorithm>
#include <cmath>

namespace kop::bots {

bool JailArea::contains(Vec2 p) const {
  return known && std::fabs(p.x - centre.x) <= size.x / 2 && std::fabs(p.y - centre.y) <= size.y / 2;
}

Vec2 JailArea::rescueSpot(Vec2 prisoner) const {
  // Out through the side of the bars nearest to the prisoner, pressed against them: the bars (a quarter unit)
  // and half a body. A free robber's reach through the bars only just meets a prisoner pressed from inside.
  constexpr float kBeyond = 0.45f;
  const float hx = size.x / 2, hy = size.y / 2;
  const Vec2 local{std::clamp(prisoner.x - centre.x, -hx, hx), std::clamp(prisoner.y - centre.y, -hy, hy)};
  const float toSide[4] = {hy - local.y, hx - local.x, local.y + hy, local.x + hx};  // top, right, bottom, left
  const int side = static_cast<int>(std::min_element(toSide, toSide + 4) - toSide);
  switch (side) {
    case 0:
      return {centre.x + local.x, centre.y + hy + kBeyond};
    case 1:
      return {centre.x + hx + kBeyond, centre.y + local.y};
    case 2:
      return {centre.x + local.x, centre.y - hy - kBeyond};
    default:
      return {centre.x - hx - kBeyond, centre.y + local.y};
  }
}

}  // namespace kop::bots
