/*
 * Derives the environment names of a setting and asks a caller-supplied lookup for each in turn.
 * Because the lookup is passed in, nothing here touches the real environment.
 */
#include "core/env_names.h"

#include <cctype>

namespace kop {
namespace {

constexpr std::string_view kPrefix = "KOPRATU_";

// The cast matters: passing a negative char to the cctype functions is undefined.
bool isUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

std::string envNameFor(std::string_view setting) {
  std::string out(kPrefix);
  for (std::size_t i = 0; i < setting.size(); ++i) {
    const char c = setting[i];
    if (i > 0 && isUpper(c)) {
      const bool afterLower = !isUpper(setting[i - 1]);
      // Splits a capital run before its last letter when a new word starts there: in "URLPath" the
      // P follows a capital and precedes "a", giving URL_PATH.
      const bool endsCapitalRun = i + 1 < setting.size() && !isUpper(setting[i + 1]) && isUpper(setting[i - 1]);
      if (afterLower || endsCapitalRun) out += '_';
    }
    out += upper(c);
  }
  return out;
}

std::string legacyEnvNameFor(std::string_view setting) {
  std::string out(kPrefix);
  for (char c : setting) out += upper(c);
  return out;
}

std::vector<std::string> envNamesFor(std::string_view setting) {
  std::vector<std::string> names{envNameFor(setting)};
  // An all-lowercase name such as "port" spells the same both ways and is looked up once.
  if (auto legacy = legacyEnvNameFor(setting); legacy != names.front()) names.push_back(std::move(legacy));
  return names;
}

std::optional<std::string> settingFromEnv(std::string_view setting,
                                          const std::function<std::optional<std::string>(const std::string&)>& lookup) {
  // A variable set to an empty string still counts as found and stops the search.
  for (const auto& name : envNamesFor(setting))
    if (auto value = lookup(name)) return value;
  return std::nullopt;
}

}  // namespace kop
