#pragma once
// JSON snapshots of one client for automation and tests, and the `expect` checks on them.
//
// Keys: "scene"; "room" (null outside a room, else name, open, visible, maxPlayers, properties, players[]
// with nickname, actor, master, properties); "objects" (each networked object: viewId, resource, owner
// nickname, ownerActor, mine, tag, position {x,y,z}, fields {ClassName: {...}}); "controllers"
// ({ClassName: {...}}); "ui" (every UI node, depth first: path, kind, visible (in the hierarchy),
// interactable, text, and the value of toggles, sliders, drop-downs and inputs); "prefs" (every
// preference key that is set).
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/network.h"

namespace kop::client {

class ClientContext;

nlohmann::json snapshotOf(ClientContext& ctx);
nlohmann::json valueToJson(const net::Value& v);

// Follows a path such as "room.players.length", "objects[0].position.x" or
// "objects[owner=BOB].fields.PlayerControllerNet.isFacingRight". A `[key=value]` step picks the first
// array element whose `key` reads `value`; `length` gives the size of an array, object or string.
// Returns nullopt, with the reason in `why`, when a step does not exist.
std::optional<nlohmann::json> lookupPath(const nlohmann::json& root, const std::string& path, std::string* why);

// Compares `actual` with the script's expected text by `op` (== != < <= > >= contains). The text is read
// as JSON when it parses (numbers, true, false, null, "quoted"), else as a plain string. Numbers compare
// by value (1 == 1.0). Returns "" when the check holds, else a message with what was found.
std::string checkExpectation(const nlohmann::json& actual, const std::string& op, const std::string& expected);

}  // namespace kop::client
