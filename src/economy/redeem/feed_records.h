#pragma once
// Reading the members of one object of a remote feed. A feed is input from outside: an absent member
// takes its empty value, a member of the wrong type makes the whole entry unreadable (the caller skips
// it with a log line), so no half-read entry ever grants anything.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kop::economy::feed {

// Each returns false when the member is present with the wrong type.
bool text(const nlohmann::json& object, const char* name, std::string& out);
bool integer(const nlohmann::json& object, const char* name, std::int32_t& out);
bool flag(const nlohmann::json& object, const char* name, bool& out);
bool codes(const nlohmann::json& object, const char* name, std::vector<std::string>& out);

// The body as a JSON array, or the reason it is not one.
struct ArrayBody {
  nlohmann::json array;
  std::string error;  // empty when `array` holds the feed
};
ArrayBody parseArray(const std::string& body);

}  // namespace kop::economy::feed
