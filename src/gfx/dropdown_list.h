#pragma once
// Where an open drop-down's option list goes: below the box when the options fit there, else on
// the side with more room; a list longer than that room shows as many rows as fit and scrolls.
// Rows keep the box's height. No SDL here: the router and the renderer share it.
#include "gfx/ui_layout.h"

namespace kop::gfx {

class DropdownList {
 public:
  // `box`: the drop-down's own rect; `windowHeight`: the room the list may take.
  DropdownList(const PixelRect& box, int optionCount, float windowHeight);

  int optionCount() const { return count_; }
  int visibleRows() const { return rows_; }
  bool opensUpwards() const { return above_; }
  const PixelRect& rect() const { return rect_; }  // the whole shown list
  float rowHeight() const { return rowH_; }

  // Scroll positions are in rows, 0 .. maxScroll().
  float maxScroll() const { return static_cast<float>(count_ - rows_); }
  float clampScroll(float rows) const;
  // The scroll position that shows `index` in the middle of the list, as far as the ends allow.
  float scrollShowing(int index) const;
  // The smallest change of `scroll` that brings `index` into view.
  float scrollKeeping(int index, float scroll) const;

  PixelRect rowRect(int index, float scroll) const;
  // The option under a point, or -1 outside the list.
  int optionAt(float x, float y, float scroll) const;

 private:
  PixelRect rect_;
  float rowH_ = 0;
  int count_ = 0;
  int rows_ = 0;
  bool above_ = false;
};

}  // namespace kop::gfx
