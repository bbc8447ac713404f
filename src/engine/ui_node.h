#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/vec.h"
#include "engine/color.h"
#include "engine/signal.h"

namespace kop::engine {

enum class UiKind { Panel, Label, Button, Toggle, Slider, Dropdown, Image, InputField, ScrollList };

std::string_view toString(UiKind kind);
bool parseUiKind(std::string_view text, UiKind& out);

// Placement in the style of a canvas layout: anchors are fractions of the parent rect, `position` is the
// offset of the pivot from the anchor point, `size` is added to the anchor span (so with anchorMin ==
// anchorMax it is the plain size). Units are reference pixels of the canvas.
struct UiRectTransform {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 position;
  Vec2 size{100, 100};
};

// A resolved rectangle: lower-left corner and size, y up.
struct UiRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

// Rect of a node inside its parent's resolved rect.
UiRect resolveRect(const UiRectTransform& rt, const UiRect& parent);

class UiTree;

// One retained UI element. Game code writes the fields; the renderer reads them; tests read them. Value
// setters fire onValueChanged when the value actually changes (the *WithoutNotify forms never do).
class UiNode : public std::enable_shared_from_this<UiNode> {
 public:
  UiNode(std::string name, UiKind kind) : name_(std::move(name)), kind_(kind) {}
  UiNode(const UiNode&) = delete;
  UiNode& operator=(const UiNode&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  UiKind kind() const { return kind_; }

  // Tree.
  UiNode* parent() const { return parent_; }
  UiNode& addChild(std::string name, UiKind kind);
  UiNode& addChild(std::shared_ptr<UiNode> node);
  void removeChild(UiNode& child);  // the node and its subtree leave the tree now
  void removeAllChildren();
  std::size_t childCount() const { return children_.size(); }
  UiNode* child(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  UiNode* findChild(std::string_view name) const;
  UiNode* find(std::string_view relativePath) const;  // "A/B/C" below this node
  std::string path() const;                           // names from the root, '/'-separated
  std::weak_ptr<UiNode> weak() { return weak_from_this(); }

  // Visibility and interaction.
  bool visible() const { return visible_; }  // active self
  void setVisible(bool v) { visible_ = v; }
  bool visibleInHierarchy() const;
  bool interactable() const { return interactable_; }
  void setInteractable(bool v) { interactable_ = v; }
  // A root marked so survives scene loads (the others are removed with the scene).
  bool dontDestroyOnLoad = false;

  // Look.
  std::string text;  // rich-text markup kept as written, e.g. "<color=#2FF100>52</color> ms"
  Color color = Color::white();
  std::string sprite;    // art reference, e.g. "ui/ButtonDash"
  float fillAmount = 1;  // image fill / button cooldown fill, 0..1
  int sortingOrder = 0;
  UiRectTransform rect;
  float alpha() const { return color.a; }
  void setAlpha(float a) { color.a = a; }

  // Toggle.
  bool isOn() const { return isOn_; }
  void setIsOn(bool on);
  void setIsOnWithoutNotify(bool on) { isOn_ = on; }
  // Slider.
  float value() const { return value_; }
  void setValue(float v);  // clamped to min..max
  void setValueWithoutNotify(float v);
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  // Dropdown.
  std::vector<std::string> options;
  int selected() const { return selected_; }
  void setSelected(int index);  // clamped to the options
  void setSelectedWithoutNotify(int index);
  // Input field.
  const std::string& inputText() const { return inputText_; }
  void setInputText(std::string t);  // cut to characterLimit (in UTF-8 characters) when it is > 0
  void setInputTextWithoutNotify(std::string t);
  std::string placeholder;
  int characterLimit = 0;
  // Button: a named operation run at click time (set by layouts), with its arguments.
  std::string clickOperation;
  std::vector<std::string> clickArguments;

  // Listeners.
  Signal<> onClick;
  Signal<UiNode&> onValueChanged;  // toggle, slider, dropdown, input field text
  Signal<const std::string&> onEndEdit;
  Signal<> onPointerDown;
  Signal<> onPointerUp;

 private:
  friend class UiTree;
  void notifyChanged();
  std::string name_;
  UiKind kind_;
  UiNode* parent_ = nullptr;
  std::vector<std::shared_ptr<UiNode>> children_;
  bool visible_ = true;
  bool interactable_ = true;
  bool isOn_ = false;
  float value_ = 0;
  int selected_ = 0;
  std::string inputText_;
};

}  // namespace kop::engine
