#pragma once
// The one rule by which a setting can come from the environment: KOPRATU_ and the setting's camelCase
// name in upper snake case ("maxRooms" -> KOPRATU_MAX_ROOMS, "cloudUrl" -> KOPRATU_CLOUD_URL). Earlier
// clients read the name run together in upper case (KOPRATU_MAXROOMS); that spelling still counts, so
// installations that set it keep starting, but the new one wins when both are set.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kop {

// "maxRooms" -> "KOPRATU_MAX_ROOMS". A run of capitals stays one word ("httpURL" -> KOPRATU_HTTP_URL).
std::string envNameFor(std::string_view setting);
// "maxRooms" -> "KOPRATU_MAXROOMS": the older spelling, accepted as an alias.
std::string legacyEnvNameFor(std::string_view setting);
// The names to look up, in order of precedence: envNameFor, then the alias when it differs.
std::vector<std::string> envNamesFor(std::string_view setting);

// The setting's value from `lookup` (name -> value or nothing) under the first of envNamesFor that is set.
std::optional<std::string> settingFromEnv(std::string_view setting,
                                          const std::function<std::optional<std::string>(const std::string&)>& lookup);

}  // namespace kop
