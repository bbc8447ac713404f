/*
 * Implements the retained UI element: its place in the tree, its rectangle and its input values.
 * Parents own children through shared pointers while children point back with a raw pointer, which
 * is cleared whenever a child is removed. Each notifying value setter remembers the old value,
 * lets its silent counterpart normalise and store the new one, and notifies only if the stored
 * result differs.
 */
#include "engine/ui_node.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kop::engine {

namespace {
// Indexed by the enum's numeric value in both directions, so the order must match UiKind.
constexpr std::array<std::string_view, 9> kKindNames = {"Panel",    "Label", "Button",     "Toggle",    "Slider",
                                                        "Dropdown", "Image", "InputField", "ScrollList"};

// Cuts a UTF-8 string after `limit` characters.
std::string cutUtf8(std::string s, int limit) {
  if (limit <= 0) return s;
  int chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == limit) {
        s.resize(i);
        break;
      }
      ++chars;
    }
  }
  return s;
}
}  // namespace

std::string_view toString(UiKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// Needs an exact, case-sensitive match and leaves `out` untouched when there is none.
bool parseUiKind(std::string_view text, UiKind& out) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == text) {
      out = static_cast<UiKind>(i);
      return true;
    }
  return false;
}

// With a parent of 800 x 600 at the origin, anchors 0 and 1, pivot 0.5, position 0 and size -20,
// the width is 780 and the pivot lies at x = 400, so the left edge is at 10: a 10 pixel margin on
// each side.
UiRect resolveRect(const UiRectTransform& rt, const UiRect& parent) {
  const float ax0 = parent.x + parent.w * rt.anchorMin.x, ay0 = parent.y + parent.h * rt.anchorMin.y;
  const float ax1 = parent.x + parent.w * rt.anchorMax.x, ay1 = parent.y + parent.h * rt.anchorMax.y;
  const float w = (ax1 - ax0) + rt.size.x, h = (ay1 - ay0) + rt.size.y;
  // The pivot sits at the anchor reference point (interpolated by the pivot across the anchor span) + position.
  const float px = ax0 + (ax1 - ax0) * rt.pivot.x + rt.position.x;
  const float py = ay0 + (ay1 - ay0) * rt.pivot.y + rt.position.y;
  return {px - w * rt.pivot.x, py - h * rt.pivot.y, w, h};
}

UiNode& UiNode::addChild(std::string name, UiKind kind) {
  return addChild(std::make_shared<UiNode>(std::move(name), kind));
}

UiNode& UiNode::addChild(std::shared_ptr<UiNode> node) {
  // The shared pointer passed in keeps the node alive while it leaves its old parent.
  if (node->parent_) node->parent_->removeChild(*node);
  node->parent_ = this;
  children_.push_back(std::move(node));
  return *children_.back();
}

void UiNode::removeChild(UiNode& child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == &child; });
  if (it == children_.end()) return;
  auto keep = *it;  // listeners of the removed node may still be running
  keep->parent_ = nullptr;
  children_.erase(it);
}

void UiNode::removeAllChildren() {
  for (auto& c : children_) c->parent_ = nullptr;
  children_.clear();
}

UiNode* UiNode::findChild(std::string_view name) const {
  for (auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

UiNode* UiNode::find(std::string_view path) const {
  const UiNode* n = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // Empty parts are skipped, so "A//B" equals "A/B" and an empty path returns this node itself.
    if (!part.empty()) {
      n = n->findChild(part);
      if (!n) return nullptr;
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<UiNode*>(n);
}

std::string UiNode::path() const {
  std::string p = name_;
  for (const UiNode* n = parent_; n; n = n->parent_) p = n->name_ + "/" + p;
  return p;
}

bool UiNode::visibleInHierarchy() const {
  for (const UiNode* n = this; n; n = n->parent_)
    if (!n->visible_) return false;
  return true;
}

void UiNode::notifyChanged() {
  // A listener may take this node out of the tree; keep it alive until the listeners are done.
  auto keep = weak_from_this().lock();
  onValueChanged(*this);
}

void UiNode::setIsOn(bool on) {
  if (isOn_ == on) return;
  isOn_ = on;
  notifyChanged();
}

void UiNode::setValueWithoutNotify(float v) {
  // Only NaN differs from itself; it would pass through the clamp, so it is replaced by minValue.
  if (!(v == v)) v = minValue;
  // std::clamp requires lo <= hi, so swapped limits are put in order first.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  value_ = v;
}

void UiNode::setValue(float v) {
  const float before = value_;
  setValueWithoutNotify(v);
  // Compares stored values: at 1 with a maximum of 1, setting 5 clamps back to 1 and fires
  // nothing.
  if (value_ != before) notifyChanged();
}

void UiNode::setSelectedWithoutNotify(int index) {
  const int last = static_cast<int>(options.size()) - 1;
  // With no options the index is 0, so check that options is not empty before indexing with it.
  selected_ = last < 0 ? 0 : std::clamp(index, 0, last);
}

void UiNode::setSelected(int index) {
  const int before = selected_;
  setSelectedWithoutNotify(index);
  if (selected_ != before) notifyChanged();
}

void UiNode::setInputTextWithoutNotify(std::string t) { inputText_ = cutUtf8(std::move(t), characterLimit); }

void UiNode::setInputText(std::string t) {
  const std::string before = inputText_;
  setInputTextWithoutNotify(std::move(t));
  if (inputText_ != before) notifyChanged();
}

}  // namespace kop::engine
