/*
 * Owns the root UI nodes, finds nodes by path, simulates user input on them, builds them from JSON
 * layouts and describes them as JSON. Input calls first resolve the path and refuse nodes that are
 * missing, hidden or not interactable, then check the kind where it matters, and finally drive the
 * node's own setters and signals, so listeners react as they would to a user. Layout loading
 * builds nodes recursively through the silent setters. Failures are logged and returned as a
 * Status.
 */
#include "engine/ui_tree.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/operations.h"

namespace kop::engine {

namespace {
// 'path' (built by appending: GCC 12 misreports "literal" + std::string as an overlapping copy).
std::string quote(std::string_view path) {
  std::string s;
  s.reserve(path.size() + 2);
  s += '\'';
  s += path;
  s += '\'';
  return s;
}
}  // namespace

UiTree::UiTree(Operations& ops, std::shared_ptr<spdlog::logger> log) : ops_(ops), log_(std::move(log)) {}

UiNode& UiTree::addRoot(std::string name, UiKind kind) {
  roots_.push_back(std::make_shared<UiNode>(std::move(name), kind));
  return *roots_.back();
}

void UiTree::removeRoot(std::string_view name) {
  // Names need not be unique among roots; every root with this name goes.
  std::erase_if(roots_, [&](auto& r) { return r->name() == name; });
}

void UiTree::clear() { roots_.clear(); }

void UiTree::removeSceneRoots() {
  // Only the root's own flag counts; the same flag on a descendant does not save it.
  std::erase_if(roots_, [](auto& r) { return !r->dontDestroyOnLoad; });
}

UiNode* UiTree::find(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const auto slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  // Several roots may share a name, so the search goes on to the next one when the rest of the
  // path is not found under this one.
  for (auto& r : roots_) {
    if (r->name() != first) continue;
    if (slash == std::string_view::npos) return r.get();
    // UiNode::find returns the root itself when the rest is empty, so "Menu/" is treated as not
    // found instead of matching "Menu".
    if (UiNode* n = r->find(path.substr(slash + 1)); n && n != r.get()) return n;
  }
  return nullptr;
}

// Logs before the message is moved into the Status; the logger may be null, and then only the
// Status carries the text.
Status UiTree::fail(std::string message) {
  if (log_) log_->warn("ui: {}", message);
  return Status::failure(std::move(message));
}

// Gives the most basic reason first: missing, then hidden, then not interactable. A hidden
// ancestor hides the node, but interactable is read from the node alone. `out` may be set even on
// failure, so callers must test the Status.
Status UiTree::reachable(std::string_view path, UiNode*& out, bool needInteractable) {
  out = find(path);
  if (!out) return fail("no UI node at '" + std::string(path) + "'");
  if (!out->visibleInHierarchy()) return fail(quote(path) + " is hidden");
  if (needInteractable && !out->interactable()) return fail(quote(path) + " is not interactable");
  return Status::success();
}

Status UiTree::press(std::string_view path) {
  UiNode* n = nullptr;
  if (Status s = reachable(path, n, true); !s) return s;
  // Keep the node alive through its listeners, which may remove it from the tree.
  auto keep = n->shared_from_this();
  switch (n->kind()) {
    case UiKind::Button: {
      n->onPointerDown();
      n->onPointerUp();
      n->onClick();
      // Runs after the listeners, so a failing operation is reported although onClick has already
      // fired.
      if (!n->clickOperation.empty()) {
        Status s = ops_.invoke(n->clickOperation, n->clickArguments);
        if (!s) return fail(quote(path) + ": " + s.message);
      }
      return Status::success();
    }
    case UiKind::Toggle:
      n->onPointerDown();
      n->onPointerUp();
      // The state flips before onClick, so click listeners already see the new value.
      n->setIsOn(!n->isOn());
      n->onClick();
      return Status::success();
    default:
      return fail(quote(path) + " is a " + std::string(toString(n->kind())) + ", not a button or toggle");
  }
}

Status UiTree::type(std::string_view path, std::string_view text) {
  UiNode* n = nullptr;
  if (Status s = reachable(path, n, true); !s) return s;
  if (n->kind() != UiKind::InputField) return fail(quote(path) + " is not an input field");
  auto keep = n->shared_from_this();
  n->setInputText(std::string(text));
  // Fires even if the text did not change, and passes the stored text, which may have been cut to
  // characterLimit.
  n->onEndEdit(n->inputText());
  return Status::success();
}

Status UiTree::slide(std::string_view path, float value) {
  UiNode* n = nullptr;
  if (Status s = reachable(path, n, true); !s) return s;
  if (n->kind() != UiKind::Slider) return fail(quote(path) + " is not a slider");
  auto keep = n->shared_from_this();
  // An out-of-range value is clamped by the setter and still counts as success, unlike an
  // out-of-range index in select().
  n->setValue(value);
  return Status::success();
}

Status UiTree::select(std::string_view path, int index) {
  UiNode* n = nullptr;
  if (Status s = reachable(path, n, true); !s) return s;
  if (n->kind() != UiKind::Dropdown) return fail(quote(path) + " is not a dropdown");
  // setSelected would quietly clamp a bad index to another option, so it is refused here first.
  if (index < 0 || index >= static_cast<int>(n->options.size()))
    return fail(quote(path) + " has no option " + std::to_string(index));
  auto keep = n->shared_from_this();
  n->setSelected(index);
  return Status::success();
}

// Works on a node of any kind and sends only the press half, so a caller can hold a control down
// until it calls pointerUp.
Status UiTree::pointerDown(std::string_view path) {
  UiNode* n = nullptr;
  if (Status s = reachable(path, n, true); !s) return s;
  auto keep = n->shared_from_this();
  n->onPointerDown();
  return Status::success();
}

Status UiTree::pointerUp(std::string_view path) {
  UiNode* n = nullptr;
  if (Status s = reachable(path, n, true); !s) return s;
  auto keep = n->shared_from_this();
  n->onPointerUp();
  return Status::success();
}

// ---- layouts

namespace {
// Accepts exactly two numbers, and writes `out` only once both are checked.
bool readVec2(const nlohmann::json& j, Vec2& out) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
  out = {j[0].get<float>(), j[1].get<float>()};
  return true;
}
// Only decides which keys draw a warning; a key newly read in build() must be added here too.
const std::set<std::string, std::less<>> kKnownKeys = {
    "name",         "kind",           "text",     "visible",
    "interactable", "color",          "alpha",    "sprite",
    "fill",         "sorting",        "rect",     "onClick",
    "isOn",         "value",          "min",      "max",
    "wholeNumbers", "options",        "selected", "inputText",
    "placeholder",  "characterLimit", "children", "dontDestroyOnLoad"};
}  // namespace

// Creates one node, under `parent` or as a new root when that is null, then fills its fields and
// recurses into "children". The name and kind are checked before the node is created; a later
// failure stops the build with the nodes added so far still in the tree.
Status UiTree::build(const nlohmann::json& j, UiNode* parent, UiNode** first) {
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string())
    return fail("layout node without a \"name\": " + j.dump().substr(0, 80));
  const std::string name = j["name"];
  UiKind kind = UiKind::Panel;
  if (j.contains("kind") && (!j["kind"].is_string() || !parseUiKind(j["kind"].get<std::string>(), kind)))
    return fail("layout node '" + name + "' has an unknown kind " + j["kind"].dump());
  UiNode& n = parent ? parent->addChild(name, kind) : addRoot(name, kind);
  if (first && !*first) *first = &n;
  // An unknown key is only logged, so a misspelt field does not stop the layout from loading.
  for (auto& [key, v] : j.items())
    if (!kKnownKeys.count(key) && log_) log_->warn("ui layout: node '{}' has an unknown key '{}'", name, key);
  // The get<>() calls throw when a value has the wrong JSON type; the catch turns that into a
  // failure naming the node.
  try {
    if (j.contains("text")) n.text = j["text"].get<std::string>();
    if (j.contains("visible")) n.setVisible(j["visible"].get<bool>());
    if (j.contains("interactable")) n.setInteractable(j["interactable"].get<bool>());
    if (j.contains("dontDestroyOnLoad")) n.dontDestroyOnLoad = j["dontDestroyOnLoad"].get<bool>();
    if (j.contains("color")) {
      auto c = parseColor(j["color"].get<std::string>());
      if (!c) return fail("layout node '" + name + "' has a bad color " + j["color"].dump());
      n.color = *c;
    }
    // Must follow "color", which replaces the whole colour including its alpha; in the other order
    // "alpha" would be lost.
    if (j.contains("alpha")) n.setAlpha(j["alpha"].get<float>());
    if (j.contains("sprite")) n.sprite = j["sprite"].get<std::string>();
    if (j.contains("fill")) n.fillAmount = j["fill"].get<float>();
    if (j.contains("sorting")) n.sortingOrder = j["sorting"].get<int>();
    if (j.contains("rect")) {
      const auto& r = j["rect"];
      // Each missing part keeps its default, and after the first bad part the rest are not read.
      bool ok = r.is_object();
      if (ok && r.contains("anchorMin")) ok &= readVec2(r["anchorMin"], n.rect.anchorMin);
      if (ok && r.contains("anchorMax")) ok &= readVec2(r["anchorMax"], n.rect.anchorMax);
      if (ok && r.contains("pivot")) ok &= readVec2(r["pivot"], n.rect.pivot);
      if (ok && r.contains("pos")) ok &= readVec2(r["pos"], n.rect.position);
      if (ok && r.contains("size")) ok &= readVec2(r["size"], n.rect.size);
      if (!ok) return fail("layout node '" + name + "' has a bad rect " + r.dump());
    }
    if (j.contains("onClick")) {
      const auto& c = j["onClick"];
      // Either a plain operation name or an object with "op" and an optional "args" list of
      // strings.
      if (c.is_string()) {
        n.clickOperation = c.get<std::string>();
      } else if (c.is_object() && c.contains("op")) {
        n.clickOperation = c["op"].get<std::string>();
        if (c.contains("args")) n.clickArguments = c["args"].get<std::vector<std::string>>();
      } else {
        return fail("layout node '" + name + "' has a bad onClick " + c.dump());
      }
    }
    // The limits and wholeNumbers come before "value", because the setter clamps and rounds
    // against them: with max 10 set first, a value of 5 stays 5, while against the default 0..1 it
    // would become 1.
    if (j.contains("min")) n.minValue = j["min"].get<float>();
    if (j.contains("max")) n.maxValue = j["max"].get<float>();
    if (j.contains("wholeNumbers")) n.wholeNumbers = j["wholeNumbers"].get<bool>();
    if (j.contains("value")) n.setValueWithoutNotify(j["value"].get<float>());
    if (j.contains("isOn")) n.setIsOnWithoutNotify(j["isOn"].get<bool>());
    // Has to precede "selected": with no options yet, any index would be stored as 0.
    if (j.contains("options")) n.options = j["options"].get<std::vector<std::string>>();
    if (j.contains("selected")) n.setSelectedWithoutNotify(j["selected"].get<int>());
    // Has to precede "inputText", which is cut to this limit when it is set.
    if (j.contains("characterLimit")) n.characterLimit = j["characterLimit"].get<int>();
    if (j.contains("placeholder")) n.placeholder = j["placeholder"].get<std::string>();
    if (j.contains("inputText")) n.setInputTextWithoutNotify(j["inputText"].get<std::string>());
  } catch (const nlohmann::json::exception& e) {
    return fail("layout node '" + name + "': " + e.what());
  }
  if (j.contains("children")) {
    if (!j["children"].is_array()) return fail("layout node '" + name + "': \"children\" is not an array");
    for (auto& c : j["children"])
      if (Status s = build(c, &n, nullptr); !s) return s;
  }
  return Status::success();
}

// Accepts one node or an array of nodes. An empty parentPath makes them roots; otherwise the
// parent must already exist. An array stops at its first failing node.
Status UiTree::loadLayout(const nlohmann::json& layout, std::string_view parentPath) {
  UiNode* parent = nullptr;
  if (!parentPath.empty()) {
    parent = find(parentPath);
    if (!parent) return fail("no UI node at '" + std::string(parentPath) + "' to load a layout under");
  }
  UiNode* first = nullptr;
  if (layout.is_array()) {
    for (auto& n : layout)
      if (Status s = build(n, parent, &first); !s) return s;
    return Status::success();
  }
  return build(layout, parent, &first);
}

Status UiTree::loadLayoutFile(const std::string& file, std::string_view parentPath) {
  std::ifstream in(file);
  if (!in) return fail("cannot open UI layout '" + file + "'");
  // With exceptions turned off, a syntax error gives a discarded value, which is tested next.
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded()) return fail("UI layout '" + file + "' is not valid JSON");
  return loadLayout(j, parentPath);
}

nlohmann::json UiTree::snapshot() const {
  // A std::function, because the lambda has to call itself for the children.
  std::function<nlohmann::json(const UiNode&)> describe = [&](const UiNode& n) {
    nlohmann::json j;
    j["name"] = n.name();
    j["kind"] = std::string(toString(n.kind()));
    j["visible"] = n.visible();
    j["interactable"] = n.interactable();
    // Empty text and sprite are left out, and the text keeps its markup. Value fields appear only
    // for the kinds that use them, so a reader should test for a key before using it.
    if (!n.text.empty()) j["text"] = n.text;
    if (!n.sprite.empty()) j["sprite"] = n.sprite;
    j["alpha"] = n.alpha();
    if (n.kind() == UiKind::Image || n.kind() == UiKind::Button) j["fill"] = n.fillAmount;
    if (n.kind() == UiKind::Toggle) j["isOn"] = n.isOn();
    if (n.kind() == UiKind::Slider) j["value"] = n.value();
    if (n.kind() == UiKind::Dropdown) {
      j["options"] = n.options;
      j["selected"] = n.selected();
    }
    if (n.kind() == UiKind::InputField) j["inputText"] = n.inputText();
    if (n.childCount()) {
      // Binds a reference to the new array inside j, so the children are added in place and in
      // tree order.
      auto& kids = j["children"] = nlohmann::json::array();
      for (std::size_t i = 0; i < n.childCount(); ++i) kids.push_back(describe(*n.child(i)));
    }
    return j;
  };
  nlohmann::json out = nlohmann::json::array();
  for (auto& r : roots_) out.push_back(describe(*r));
  return out;
}

}  // namespace kop::engine
