/*
 * Turns the state of one client into a JSON tree that scripts can question. snapshotOf collects
 * the scene, room, objects, controllers, UI, preferences and voice; lookupPath then follows a path
 * such as objects[owner=ALICE].fields into that tree, and checkExpectation compares the value
 * found with the text from the script. The tree is a copy, so it doesn't follow later changes and
 * a new look needs a new snapshot. The key names written here are what script paths refer to, so
 * renaming one breaks the scripts that use it.
 */
#include "client/compose/headless_snapshot.h"

#include <charconv>

#include "client/context.h"
#include "client/net_view.h"
#include "engine/world.h"
#include "platform/voice.h"
#include "ui/preference_keys.h"

namespace kop::client {

using nlohmann::json;

// A Vec3 becomes an object so that a path can go on to .x, .y or .z; the other kinds of value use
// the JSON library's own conversion.
json valueToJson(const net::Value& v) {
  return std::visit(
      [](const auto& x) -> json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Vec3>)
          return json{{"x", x.x}, {"y", x.y}, {"z", x.z}};
        else
          return x;
      },
      v);
}

namespace {

json propertiesToJson(const net::Properties& props) {
  json out = json::object();
  for (const auto& [k, v] : props) out[k] = valueToJson(v);
  return out;
}

json vecToJson(Vec3 v) { return json{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

json voiceJson(const platform::VoiceChat& voice) {
  // Indexed by the numeric value of the channel state, so the words must keep the order of that
  // enum and cover all its values.
  static constexpr const char* kChannelStates[] = {"none", "connecting", "connected", "disconnected"};
  json participants = json::array();
  for (const auto& p : voice.participants())
    participants.push_back(
        {{"name", p.name}, {"self", p.isSelf}, {"inAudio", p.inAudio}, {"locallyMuted", p.locallyMuted}});
  return json{{"loggedIn", voice.isLoggedIn()},
              {"loggingIn", voice.isLoggingIn()},
              {"channel", kChannelStates[size_t(voice.channelState())]},
              {"inputMuted", voice.isInputMuted()},
              {"hearing", voice.isHearing()},
              {"participants", std::move(participants)}};
}

// Each component's fields under its type name: the object's own first, then its children's (the first
// component of a type name wins).
void collectFields(const engine::GameObject& obj, json& out) {
  for (const auto& c : obj.components()) {
    std::string name(c->typeName());
    // The check comes before describe(), so a component deeper in the tree can't overwrite one
    // found earlier under the same name.
    if (out.contains(name)) continue;
    json fields = json::object();
    c->describe(fields);
    out[name] = std::move(fields);
  }
  for (auto* child : obj.children()) collectFields(*child, out);
}

json roomJson(net::Network& net) {
  const auto* room = net.currentRoom();
  // Outside a room the whole entry is null: "expect room == null" holds, while a path such as
  // room.name fails in lookupPath.
  if (!room) return nullptr;
  json players = json::array();
  for (const auto& p : net.players())
    players.push_back({{"nickname", p.nickname},
                       {"actor", p.actorNumber},
                       {"master", p.isMaster},
                       {"local", p.isLocal},
                       {"properties", propertiesToJson(p.properties)}});
  return json{{"name", room->name},
              {"open", room->isOpen},
              {"visible", room->isVisible},
              {"maxPlayers", room->maxPlayers},
              {"playerCount", room->playerCount},
              {"properties", propertiesToJson(room->properties)},
              {"lobbyKeys", room->lobbyKeys},
              {"players", std::move(players)}};
}

json prefsJson(engine::Preferences& prefs) {
  json out = json::object();
  for (const auto& k : ui::prefs::kAllPrefKeys) {
    // A preference that was never stored is left out rather than shown with a default, so looking
    // it up fails instead of giving a made-up value.
    if (!prefs.hasKey(k.key)) continue;
    std::string key(k.key);
    switch (k.type) {
      case ui::prefs::PrefType::String:
        out[key] = prefs.getString(k.key);
        break;
      case ui::prefs::PrefType::Int:
        out[key] = prefs.getInt(k.key);
        break;
      case ui::prefs::PrefType::Float:
        out[key] = prefs.getFloat(k.key);
        break;
    }
  }
  return out;
}

// Every UI node, depth first, as one flat list addressed by path.
void collectUi(const engine::UiNode& n, json& out) {
  // Hidden nodes are listed as well, with "visible" false, so a script can check that something is
  // not showing. A single node is picked with a step such as ui[path=...].
  json j{{"path", n.path()},
         {"kind", std::string(engine::toString(n.kind()))},
         {"visible", n.visibleInHierarchy()},
         {"interactable", n.interactable()},
         {"text", n.text}};
  // These fields exist only for their own kind of node; asking for "isOn" on a slider makes the
  // lookup fail.
  switch (n.kind()) {
    case engine::UiKind::Toggle:
      j["isOn"] = n.isOn();
      break;
    case engine::UiKind::Slider:
      j["value"] = n.value();
      break;
    case engine::UiKind::Dropdown:
      j["selected"] = n.selected();
      break;
    case engine::UiKind::InputField:
      j["inputText"] = n.inputText();
      break;
    case engine::UiKind::Image:
      j["sprite"] = n.sprite;  // what a picture shows (the item button's icon...)
      break;
    default:
      break;
  }
  out.push_back(std::move(j));
  for (std::size_t i = 0; i < n.childCount(); ++i) collectUi(*n.child(i), out);
}

json uiJson(const engine::UiTree& ui) {
  json out = json::array();
  for (std::size_t i = 0; i < ui.rootCount(); ++i) collectUi(*ui.root(i), out);
  return out;
}

// Reading into an unsigned type refuses "-1", and the end check refuses "1x".
bool parseIndex(const std::string& s, size_t& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Strings come out without quotes and everything else as its JSON text. That lets [owner=ALICE]
// match a string and [mine=true] match a boolean.
std::string asText(const json& j) { return j.is_string() ? j.get<std::string>() : j.dump(); }

}  // namespace

json snapshotOf(ClientContext& ctx) {
  auto& net = ctx.net();
  json objects = json::array();
  for (NetView* v : ctx.networkedViews()) {
    const auto& obj = v->gameObject();
    json fields = json::object();
    collectFields(obj, fields);
    objects.push_back({{"viewId", v->viewId()},
                       {"resource", v->resource()},
                       {"owner", v->ownerNickname()},
                       {"ownerActor", v->ownerActor()},
                       {"mine", v->isMine()},
                       {"tag", obj.tag()},
                       {"position", vecToJson(obj.position())},
                       {"scale", vecToJson(obj.localScale())},
                       {"fields", std::move(fields)}});
  }
  return json{{"scene", ctx.sceneName()},
              {"sceneError", ctx.world().scenes().loadError()},
              {"nickname", ctx.nickname()},
              {"connected", net.isConnected()},
              {"room", roomJson(net)},
              {"objects", std::move(objects)},
              {"controllers", ctx.controllers().describeAll()},
              {"ui", uiJson(ctx.world().ui())},
              {"prefs", prefsJson(ctx.world().prefs())},
              {"voice", voiceJson(ctx.voice())}};
}

// Walks the path one step at a time with `cur` on the value reached so far. `walked` holds the
// part already followed, so a failure names the place where the path broke; `why` may be null if
// the caller doesn't want the reason. An empty path returns the whole root.
std::optional<json> lookupPath(const json& root, const std::string& path, std::string* why) {
  const json* cur = &root;
  json holder;  // for computed steps (length)
  std::string walked;
  size_t i = 0;
  auto fail = [&](const std::string& reason) -> std::optional<json> {
    if (why) *why = (walked.empty() ? std::string("path") : walked) + ": " + reason;
    return std::nullopt;
  };
  while (i < path.size()) {
    // Dots only separate steps and are skipped wherever they stand, so "a..b" reads like "a.b".
    if (path[i] == '.') {
      ++i;
      continue;
    }
    if (path[i] == '[') {
      // The step runs to the first ']', so dots and slashes inside the brackets are part of the
      // text, but a ']' can't be.
      auto close = path.find(']', i);
      if (close == std::string::npos) return fail("unclosed '['");
      std::string inside = path.substr(i + 1, close - i - 1);
      i = close + 1;
      if (!cur->is_array()) return fail("not a list");
      size_t index = 0;
      // An '=' makes the step a search, split at the first one, and the first matching element
      // wins. Elements that aren't objects or lack the key are passed over. Without '=' the step
      // has to be a plain index.
      if (auto eq = inside.find('='); eq != std::string::npos) {
        std::string key = inside.substr(0, eq), want = inside.substr(eq + 1);
        const json* found = nullptr;
        for (const auto& e : *cur)
          if (e.is_object() && e.contains(key) && asText(e[key]) == want) {
            found = &e;
            break;
          }
        if (!found) return fail("no element with " + inside);
        cur = found;
      } else if (parseIndex(inside, index)) {
        if (index >= cur->size())
          return fail("index " + inside + " past the end (" + std::to_string(cur->size()) + ")");
        cur = &(*cur)[index];
      } else {
        return fail("bad step [" + inside + "]");
      }
      walked += "[" + inside + "]";
      continue;
    }
    size_t end = path.find_first_of(".[", i);
    std::string key = path.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? path.size() : end;
    size_t index = 0;
    // A real key is tried first, so an object with its own "length" field gives that field and not
    // its size.
    if (cur->is_object() && cur->contains(key)) {
      cur = &(*cur)[key];
    } else if (key == "length" && (cur->is_array() || cur->is_object() || cur->is_string())) {
      // With two objects in the scene, "objects.length" steps to the array and then puts 2 in
      // `holder`. The count needs a home of its own because it is not part of the tree. For
      // strings it is the number of bytes.
      holder = cur->is_string() ? cur->get<std::string>().size() : cur->size();
      cur = &holder;
    } else if (cur->is_array() && parseIndex(key, index) && index < cur->size()) {
      cur = &(*cur)[index];
    } else {
      return fail("no '" + key + "'");
    }
    walked += (walked.empty() ? "" : ".") + key;
  }
  // Returns a copy, which is needed because `cur` may point at the local `holder`.
  return *cur;
}

// Returns an empty string when the expectation holds, otherwise the reason. The expected text is
// read as JSON first, so 2 is a number and true a boolean; text that isn't valid JSON, like ALICE,
// is taken as a plain string.
std::string checkExpectation(const json& actual, const std::string& op, const std::string& expectedText) {
  json expected = json::parse(expectedText, nullptr, false);
  if (expected.is_discarded()) expected = expectedText;
  bool holds = false;
  if (op == "contains") {
    if (actual.is_string())
      holds = actual.get<std::string>().find(asText(expected)) != std::string::npos;
    else if (actual.is_array())
      for (const auto& e : actual) holds = holds || e == expected || asText(e) == asText(expected);
    else if (actual.is_object())
      holds = actual.contains(asText(expected));
  } else if (actual.is_number() && expected.is_number()) {
    // Both sides are compared as doubles, so 2 equals 2.0.
    double a = actual.get<double>(), e = expected.get<double>();
    holds = op == "=="   ? a == e
            : op == "!=" ? a != e
            : op == "<"  ? a < e
            : op == "<=" ? a <= e
            : op == ">"  ? a > e
            : op == ">=" ? a >= e
                         : false;
  } else if (op == "==" || op == "!=") {
    // The second half covers strings that look like other JSON: a nickname "123" still equals the
    // expected 123, which was parsed as a number.
    bool same = actual == expected || (actual.is_string() && asText(actual) == asText(expected));
    // For "!=" the left side is false, so the expectation holds exactly when `same` is false.
    holds = (op == "==") == same;
  } else if (actual.is_string() && expected.is_string()) {
    auto a = actual.get<std::string>(), e = expected.get<std::string>();
    // Strings are ordered character by character, so "BOB" > ALICE holds. A string set against a
    // number, such as "abc" < 5, lands in the branch below and is reported as not comparable.
    holds = op == "<" ? a < e : op == "<=" ? a <= e : op == ">" ? a > e : a >= e;
  } else {
    return "cannot compare " + actual.dump() + " " + op + " " + expected.dump();
  }
  return holds ? "" : "expected " + op + " " + expected.dump() + ", found " + actual.dump();
}

}  // namespace kop::client
