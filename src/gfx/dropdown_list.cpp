/*
 * Works out the list's side, row count and rectangle once in the constructor; the other methods
 * are pure arithmetic on these. The caller keeps the scroll position and passes the same value to
 * rowRect and optionAt, so that drawing and hit-testing agree.
 */
#include "gfx/dropdown_list.h"

#include <algorithm>
#include <cmath>

namespace kop::gfx {

DropdownList::DropdownList(const PixelRect& box, int optionCount, float windowHeight)
    : rowH_(std::max(1.0f, box.h)), count_(std::max(0, optionCount)) {
  const float below = std::max(0.0f, windowHeight - (box.y + box.h));
  const float aboveRoom = std::max(0.0f, box.y);
  const float wanted = rowH_ * static_cast<float>(count_);
  // With a box at y 500, height 40, ten options and a window height of 720, 400 is wanted but 180
  // is below, so the list opens upwards from y 100.
  above_ = wanted > below && aboveRoom > below;
  const float room = above_ ? aboveRoom : below;
  // At least one row is shown even where none fits, unless there are no options.
  rows_ = std::clamp(static_cast<int>(std::floor(room / rowH_)), std::min(1, count_), count_);
  const float height = rowH_ * static_cast<float>(rows_);
  rect_ = {box.x, above_ ? box.y - height : box.y + box.h, box.w, height};
}

float DropdownList::clampScroll(float rows) const { return std::clamp(rows, 0.0f, maxScroll()); }

float DropdownList::scrollShowing(int index) const {
  // With ten options and five rows, index 6 gives scroll 4; index 9 gives 7, clamped to 5.
  return clampScroll(static_cast<float>(index) - static_cast<float>(rows_ - 1) / 2.0f);
}

float DropdownList::scrollKeeping(int index, float scroll) const {
  const float i = static_cast<float>(index);
  if (i < scroll) return clampScroll(i);
  if (i > scroll + static_cast<float>(rows_ - 1)) return clampScroll(i - static_cast<float>(rows_ - 1));
  return clampScroll(scroll);
}

PixelRect DropdownList::rowRect(int index, float scroll) const {
  return {rect_.x, rect_.y + (static_cast<float>(index) - scroll) * rowH_, rect_.w, rowH_};
}

int DropdownList::optionAt(float x, float y, float scroll) const {
  if (!rect_.contains(x, y)) return -1;
  const int index = static_cast<int>(std::floor((y - rect_.y) / rowH_ + scroll));
  return index >= 0 && index < count_ ? index : -1;
}

}  // namespace kop::gfx
