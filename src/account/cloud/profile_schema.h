#pragma once
// The keys of the cloud profile record "Users"/<account id> and the value check every
// writer (the cloud service and the in-memory fake) applies before storing anything.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kop::account {

enum class ProfileValueKind { Text, Int32, TextList };

struct ProfileKey {
  std::string_view name;
  ProfileValueKind kind;
};

// Size limits of stored values; deployments set them, these are the defaults.
struct ProfileLimits {
  std::size_t maxStringLength = 256;  // bytes of a text value
  std::size_t maxListLength = 512;    // elements of a list value
  std::size_t maxItemLength = 64;     // bytes of one list element
};

// Every key of the record, in the order the profile lists them.
std::span<const ProfileKey> profileKeys();
std::optional<ProfileValueKind> profileKeyKind(std::string_view key);

// Why a value was refused; the codes are part of the wire format.
struct ProfileValueError {
  std::string code;     // "unknown_key", "wrong_type", "too_large"
  std::string message;  // for people
};

// Checks one value for one key. Integer keys take a JSON integer in 32-bit range or a
// string holding one (the record is read back as text, so both forms occur).
std::optional<ProfileValueError> checkProfileValue(std::string_view key, const nlohmann::json& value,
                                                   const ProfileLimits& limits);

// Parses a stored integer value (number or numeric string); nullopt when it is neither.
std::optional<std::int32_t> parseProfileInt(const nlohmann::json& value);

// Whether a stored value (nullptr: the key is absent) is the one a change expected (null: absent). Numbers
// compare by value, so 40 and "40" are the same balance.
bool holdsExpected(const nlohmann::json* stored, const nlohmann::json& expected);

// The first key of `expected` whose stored value in `record` differs, or nullopt when all match.
std::optional<std::string> firstChangedKey(const nlohmann::json& record, const nlohmann::json& expected);

}  // namespace kop::account
