/*
 * Decides which keys a profile record may hold, what kind of value each takes, and whether a
 * stored value still equals an expected one. A constant table drives the checks: checkProfileValue
 * looks up the kind there, then applies the matching type and size rules. The comparison functions
 * do not consult the table; they share parseProfileInt with the check, so numbers and numeric text
 * are read alike in both.
 */
#include "account/cloud/profile_schema.h"

#include <array>
#include <charconv>

namespace kop::account {
namespace {

using K = ProfileValueKind;
// The array size is written out, so it must change together with the rows. Too many rows fail to
// compile, but too few leave an empty-named Text entry at the end, which would make "" a known
// key.
constexpr std::array<ProfileKey, 28> kKeys{{
    {"Username", K::Text},
    {"Email", K::Text},
    {"Platform", K::Text},
    {"Birthday", K::Text},
    {"Gender", K::Text},
    {"Coin", K::Int32},
    {"TotalCollectedCoin", K::Int32},
    {"Diamond", K::Int32},
    {"TotalCollectedDiamond", K::Int32},
    {"IngameCoin", K::Int32},
    {"TotalCollectedIngameCoin", K::Int32},
    {"IngameClaimed", K::Int32},
    {"PoliceUnlockCharacters", K::TextList},
    {"RobberUnlockCharacters", K::TextList},
    {"PetUnlockCharacters", K::TextList},
    {"CodeRedeemed", K::TextList},
    {"PoliceQuickChat", K::TextList},
    {"RobberQuickChat", K::TextList},
    {"EmoteUnlock", K::TextList},
    {"UnlockBuyPolice", K::TextList},
    {"UnlockBuyRobber", K::TextList},
    {"UnlockBuyPet", K::TextList},
    {"UnlockBuyPoliceQuickchat", K::TextList},
    {"UnlockBuyRobberQuickchat", K::TextList},
    {"UnlockBuyEmote", K::TextList},
    {"CurrentQuickchatSlotPolice", K::TextList},
    {"CurrentQuickchatSlotRobber", K::TextList},
    {"CurrentEmoteSlot", K::TextList},
}};

constexpr std::span<const ProfileKey> kTable{kKeys};

ProfileValueError error(std::string code, std::string message) { return {std::move(code), std::move(message)}; }

}  // namespace

std::span<const ProfileKey> profileKeys() { return kTable; }

// Names must match exactly, including case: "Coin" is found, "coin" gives nullopt.
std::optional<ProfileValueKind> profileKeyKind(std::string_view key) {
  for (const auto& k : kTable)
    if (k.name == key) return k.kind;
  return std::nullopt;
}

// Fractional numbers are refused even when whole, so 40.0 gives nullopt while 40 and "40" both
// give 40.
std::optional<std::int32_t> parseProfileInt(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      // Compared as unsigned before narrowing, since a value above the signed 64-bit range could
      // turn negative if read as int64. 3000000000 exceeds 2147483647 and is refused here.
      auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
      return static_cast<std::int32_t>(u);
    }
    auto v = value.get<std::int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v);
  }
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    std::int32_t out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole string has to be consumed: "12a" stops at the 'a' and is refused, as are " 12" and
    // "+12", because from_chars skips neither spaces nor a plus sign. Text outside the 32-bit
    // range sets ec.
    if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

// An empty result means the value is accepted. The value itself is not converted, so an integer
// key given "40" passes as text.
std::optional<ProfileValueError> checkProfileValue(std::string_view key, const nlohmann::json& value,
                                                   const ProfileLimits& limits) {
  auto kind = profileKeyKind(key);
  if (!kind) return error("unknown_key", "The profile has no key named '" + std::string(key) + "'.");
  const std::string name(key);
  switch (*kind) {
    case K::Text:
      if (!value.is_string()) return error("wrong_type", "'" + name + "' takes a string.");
      // The limit itself is allowed: with the default of 256, 256 bytes pass and 257 are refused.
      if (value.get_ref<const std::string&>().size() > limits.maxStringLength)
        return error("too_large",
                     "'" + name + "' is longer than " + std::to_string(limits.maxStringLength) + " bytes.");
      return std::nullopt;
    case K::Int32:
      if (!parseProfileInt(value)) return error("wrong_type", "'" + name + "' takes a 32-bit signed integer.");
      return std::nullopt;
    case K::TextList:
      if (!value.is_array()) return error("wrong_type", "'" + name + "' takes a list of strings.");
      // The length is checked before the loop, so an oversized list is refused without visiting
      // its items. Empty lists, empty strings and duplicates all pass.
      if (value.size() > limits.maxListLength)
        return error("too_large", "'" + name + "' holds more than " + std::to_string(limits.maxListLength) + " items.");
      for (const auto& item : value) {
        if (!item.is_string()) return error("wrong_type", "Every item of '" + name + "' must be a string.");
        if (item.get_ref<const std::string&>().size() > limits.maxItemLength)
          return error("too_large",
                       "An item of '" + name + "' is longer than " + std::to_string(limits.maxItemLength) + " bytes.");
      }
      return std::nullopt;
  }
  return error("unknown_key", "Unknown key.");
}

// An absent key and a stored null count as the same state, and match only an expected null. When
// either side is not an integer, the JSON values are compared whole, so lists must agree in order
// as well as content.
bool holdsExpected(const nlohmann::json* stored, const nlohmann::json& expected) {
  if (!stored || stored->is_null()) return expected.is_null();
  if (expected.is_null()) return false;
  auto a = parseProfileInt(*stored);
  auto b = parseProfileInt(expected);
  if (a && b) return *a == *b;
  return *stored == expected;
}

// Keys found only in the record are ignored. The default JSON object keeps its keys sorted, so
// "first" means alphabetical order, not the order of the table. An expected value that is not an
// object sets no conditions.
std::optional<std::string> firstChangedKey(const nlohmann::json& record, const nlohmann::json& expected) {
  if (!expected.is_object()) return std::nullopt;
  for (const auto& [key, value] : expected.items()) {
    // The const operator[] needs an existing key, hence the contains() test first. A record that
    // is not an object is treated as having every key absent.
    const nlohmann::json* stored = record.is_object() && record.contains(key) ? &record[key] : nullptr;
    if (!holdsExpected(stored, value)) return key;
  }
  return std::nullopt;
}

}  // namespace kop::account
