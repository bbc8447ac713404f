/*
 * Reads typed members from untrusted feed objects and turns a response body into a JSON array. The
 * readers share one contract: absent or null succeeds and leaves the output as it was, so callers
 * must pass in a variable that already holds the wanted default.
 */
#include "economy/redeem/feed_records.h"

#include <cstdint>

namespace kop::economy::feed {

// The contains test comes first because indexing a const object by a missing key is undefined in
// the JSON library.
bool text(const nlohmann::json& o, const char* name, std::string& out) {
  if (!o.contains(name) || o[name].is_null()) return true;
  if (!o[name].is_string()) return false;
  out = o[name].get<std::string>();
  return true;
}

bool integer(const nlohmann::json& o, const char* name, std::int32_t& out) {
  if (!o.contains(name) || o[name].is_null()) return true;
  const auto& v = o[name];
  if (!v.is_number_integer()) return false;
  // Unsigned values are compared as such, because 18446744073709551615 read as a signed 64-bit
  // number would be -1 and pass the range test.
  if (v.is_number_unsigned() ? v.get<std::uint64_t>() > INT32_MAX
                             : (v.get<std::int64_t>() > INT32_MAX || v.get<std::int64_t>() < INT32_MIN))
    return false;
  out = static_cast<std::int32_t>(v.get<std::int64_t>());
  return true;
}

bool flag(const nlohmann::json& o, const char* name, bool& out) {
  if (!o.contains(name) || o[name].is_null()) return true;
  if (!o[name].is_boolean()) return false;
  out = o[name].get<bool>();
  return true;
}

bool codes(const nlohmann::json& o, const char* name, std::vector<std::string>& out) {
  if (!o.contains(name) || o[name].is_null()) return true;
  if (!o[name].is_array()) return false;
  out.clear();
  for (const auto& e : o[name]) {
    // Failure here can leave the earlier elements in the output, so the caller has to discard the
    // record.
    if (!e.is_string()) return false;
    out.push_back(e.get<std::string>());
  }
  return true;
}

ArrayBody parseArray(const std::string& body) {
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded()) return {{}, "the feed is not valid JSON"};
  if (!json.is_array()) return {{}, "the feed is not a JSON array"};
  return {std::move(json), {}};
}

}  // namespace kop::economy::feed
