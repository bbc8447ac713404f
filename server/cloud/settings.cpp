/*
 * Builds the service settings in three layers: the defaults in CloudSettings, then the JSON file,
 * then the environment, each replacing what came before. A table maps a setting's name to a setter
 * that checks the JSON value and stores it. File values go to the setters directly, while
 * environment text is first turned into JSON by envValue, so both sources pass the same checks. A
 * bad value throws with the name of the setting, and no partly filled settings are returned.
 */
#include "settings.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/env_names.h"

// Declared by hand because POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace kop::cloud {
namespace {

using nlohmann::json;
using Setter = std::function<void(CloudSettings&, const json&)>;

// Marked noreturn because the setters carry on after a failed test as if the value were good; it
// has to throw.
[[noreturn]] void bad(const std::string& name, const std::string& what) {
  throw std::runtime_error("setting '" + name + "': " + what);
}

// The member pointer fixes both the field and its type T. The minimum itself is allowed: with a
// minimum of 60, 60 is stored and 59 refused.
template <class T>
Setter integer(T CloudSettings::*field, std::int64_t min, const char* name) {
  // Copies the name as a pointer, so callers must pass a string that outlives the setter, as the
  // literals below do.
  return [=](CloudSettings& s, const json& v) {
    if (!v.is_number_integer()) bad(name, "expects an integer");
    auto n = v.get<std::int64_t>();
    if (n < min) bad(name, "must be at least " + std::to_string(min));
    s.*field = static_cast<T>(n);
  };
}

Setter text(std::string CloudSettings::*field, const char* name) {
  return [=](CloudSettings& s, const json& v) {
    if (!v.is_string()) bad(name, "expects a string");
    s.*field = v.get<std::string>();
  };
}

// This table is the list of accepted settings: a name absent here is an error in the file and is
// not looked up in the environment. The map key and the name passed to the helper must agree, or
// errors would name the wrong setting.
std::map<std::string, Setter> setters() {
  std::map<std::string, Setter> m;
  m["cloudHost"] = text(&CloudSettings::cloudHost, "cloudHost");
  m["cloudPort"] = integer(&CloudSettings::cloudPort, 0, "cloudPort");
  m["publicBaseUrl"] = text(&CloudSettings::publicBaseUrl, "publicBaseUrl");
  m["accessTokenSeconds"] = integer(&CloudSettings::accessTokenSeconds, 1, "accessTokenSeconds");
  m["refreshTokenSeconds"] = integer(&CloudSettings::refreshTokenSeconds, 1, "refreshTokenSeconds");
  m["webShopTokenSeconds"] = integer(&CloudSettings::webShopTokenSeconds, 1, "webShopTokenSeconds");
  m["webShopRememberMeSeconds"] = integer(&CloudSettings::webShopRememberMeSeconds, 1, "webShopRememberMeSeconds");
  m["socialCodeSeconds"] = integer(&CloudSettings::socialCodeSeconds, 1, "socialCodeSeconds");
  m["mailLinkSeconds"] = integer(&CloudSettings::mailLinkSeconds, 1, "mailLinkSeconds");
  m["passwordHashStrength"] = [](CloudSettings& s, const json& v) {
    if (!v.is_string()) bad("passwordHashStrength", "expects a string");
    auto t = v.get<std::string>();
    if (t == "interactive")
      s.passwordHashStrength = PasswordHashStrength::Interactive;
    else if (t == "moderate")
      s.passwordHashStrength = PasswordHashStrength::Moderate;
    else if (t == "minimum")
      s.passwordHashStrength = PasswordHashStrength::Minimum;
    else
      bad("passwordHashStrength", "expects interactive, moderate or minimum");
  };
  m["minPasswordLength"] = integer(&CloudSettings::minPasswordLength, 1, "minPasswordLength");
  m["throttleFreeAttempts"] = integer(&CloudSettings::throttleFreeAttempts, 1, "throttleFreeAttempts");
  m["throttleFreeAttemptsPerAddress"] =
      integer(&CloudSettings::throttleFreeAttemptsPerAddress, 1, "throttleFreeAttemptsPerAddress");
  m["throttleBaseSeconds"] = integer(&CloudSettings::throttleBaseSeconds, 1, "throttleBaseSeconds");
  m["throttleMaxSeconds"] = integer(&CloudSettings::throttleMaxSeconds, 1, "throttleMaxSeconds");
  m["throttleWindowSeconds"] = integer(&CloudSettings::throttleWindowSeconds, 1, "throttleWindowSeconds");
  // The three profile limits sit inside profileLimits, which a pointer to a CloudSettings member
  // cannot reach, so they have setters of their own instead of using integer().
  m["maxStringLength"] = [](CloudSettings& s, const json& v) {
    if (!v.is_number_integer() || v.get<std::int64_t>() < 1) bad("maxStringLength", "expects a positive integer");
    s.profileLimits.maxStringLength = v.get<std::size_t>();
  };
  m["maxListLength"] = [](CloudSettings& s, const json& v) {
    if (!v.is_number_integer() || v.get<std::int64_t>() < 1) bad("maxListLength", "expects a positive integer");
    s.profileLimits.maxListLength = v.get<std::size_t>();
  };
  m["maxItemLength"] = [](CloudSettings& s, const json& v) {
    if (!v.is_number_integer() || v.get<std::int64_t>() < 1) bad("maxItemLength", "expects a positive integer");
    s.profileLimits.maxItemLength = v.get<std::size_t>();
  };
  m["maxBodyBytes"] = integer(&CloudSettings::maxBodyBytes, 256, "maxBodyBytes");
  m["allowedRedirectUris"] = [](CloudSettings& s, const json& v) {
    if (!v.is_array()) bad("allowedRedirectUris", "expects a list of strings");
    // Cleared first, so a list from the file replaces the defaults and one from the environment
    // replaces the file's, rather than adding to it.
    s.allowedRedirectUris.clear();
    for (const auto& e : v) {
      if (!e.is_string()) bad("allowedRedirectUris", "expects a list of strings");
      s.allowedRedirectUris.push_back(e.get<std::string>());
    }
  };
  m["operatorToken"] = text(&CloudSettings::operatorToken, "operatorToken");
  m["storePackageName"] = text(&CloudSettings::storePackageName, "storePackageName");
  m["storeCurrency"] = text(&CloudSettings::storeCurrency, "storeCurrency");
  m["storeProductsFile"] = text(&CloudSettings::storeProductsFile, "storeProductsFile");
  m["webShopProjectId"] = text(&CloudSettings::webShopProjectId, "webShopProjectId");
  m["webShopCatalogFile"] = text(&CloudSettings::webShopCatalogFile, "webShopCatalogFile");
  m["cloudDb"] = [](CloudSettings& s, const json& v) {
    if (!v.is_string()) bad("cloudDb", "expects a string");
    auto url = v.get<std::string>();
    // rfind with position 0 tests only the start of the text, so the scheme must come first. The
    // error does not repeat the value, because such an address can hold a password.
    if (!url.empty() && url.rfind("postgresql://", 0) != 0 && url.rfind("postgres://", 0) != 0)
      bad("cloudDb", "expects a postgresql:// address (or empty for SQLite)");
    s.cloudDb = std::move(url);
  };
  m["cloudDbConnections"] = integer(&CloudSettings::cloudDbConnections, 1, "cloudDbConnections");
  m["catalogDir"] = text(&CloudSettings::catalogDir, "catalogDir");
  m["formSecret"] = [](CloudSettings& s, const json& v) {
    if (!v.is_string()) bad("formSecret", "expects a string");
    auto secret = v.get<std::string>();
    // Empty is accepted and stored as it is; a secret of 1 to 31 bytes is refused, and one of 32
    // passes.
    if (!secret.empty() && secret.size() < 32) bad("formSecret", "must be at least 32 characters (or empty)");
    s.formSecret = std::move(secret);
  };
  m["formTokenSeconds"] = integer(&CloudSettings::formTokenSeconds, 60, "formTokenSeconds");
  m["throttleFreeSignUpsPerAddress"] =
      integer(&CloudSettings::throttleFreeSignUpsPerAddress, 1, "throttleFreeSignUpsPerAddress");
  m["passwordHashSlots"] = integer(&CloudSettings::passwordHashSlots, 1, "passwordHashSlots");
  m["passwordHashWaitMillis"] = integer(&CloudSettings::passwordHashWaitMillis, 0, "passwordHashWaitMillis");
  m["httpThreads"] = integer(&CloudSettings::httpThreads, 2, "httpThreads");
  m["httpMaxConnections"] = integer(&CloudSettings::httpMaxConnections, 1, "httpMaxConnections");
  m["httpMaxConnectionsPerAddress"] =
      integer(&CloudSettings::httpMaxConnectionsPerAddress, 1, "httpMaxConnectionsPerAddress");
  m["httpHeaderSeconds"] = integer(&CloudSettings::httpHeaderSeconds, 1, "httpHeaderSeconds");
  m["httpBodySeconds"] = integer(&CloudSettings::httpBodySeconds, 1, "httpBodySeconds");
  return m;
}

// Environment values are text; numbers and lists are read as JSON when they parse,
// lists also as comma-separated text.
json envValue(const std::string& name, const std::string& raw, const json& sample) {
  // A JSON array is taken as it stands, and its items are checked by the setter. Other text is
  // split at commas: "a, b" gives ["a","b"].
  if (name == "allowedRedirectUris") {
    auto parsed = json::parse(raw, nullptr, false);
    if (parsed.is_array()) return parsed;
    json list = json::array();
    std::string item;
    // The added comma closes the last item, which would otherwise be lost. Empty items, as in
    // "a,,b", are dropped, and so are spaces.
    for (char c : raw + ",") {
      if (c == ',') {
        if (!item.empty()) list.push_back(item);
        item.clear();
      } else if (!std::isspace(static_cast<unsigned char>(c))) {
        item += c;
      }
    }
    return list;
  }
  // Only the type of the sample counts. Text is returned unparsed, so a token made of digits, such
  // as 123, stays a string and is not refused by its setter.
  if (sample.is_string()) return raw;
  // Text that is not JSON, such as abc, stops here; 1.5 does parse and is then refused by the
  // integer setter.
  auto parsed = json::parse(raw, nullptr, false);
  if (parsed.is_discarded()) bad(name, "environment value is not a number");
  return parsed;
}

}  // namespace

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    // Split at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

// An empty path means no file, and the defaults go straight to the environment layer. A path that
// is given but cannot be read is an error, so a mistyped path does not start the service on
// defaults.
CloudSettings loadCloudSettings(const std::filesystem::path& file, const std::map<std::string, std::string>& env) {
  CloudSettings s;
  const auto table = setters();
  if (!file.empty()) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read settings file " + file.string());
    auto doc = json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
      throw std::runtime_error("settings file " + file.string() + " is not a JSON object");
    for (const auto& [name, value] : doc.items()) {
      auto it = table.find(name);
      // Unknown names stop the load, so a misspelt setting in the file is not silently ignored.
      if (it == table.end()) throw std::runtime_error("unknown setting '" + name + "' in " + file.string());
      it->second(s, value);
    }
  }
  // Runs after the file so that the environment wins. It walks the table rather than the
  // environment, so unrelated variables are ignored.
  for (const auto& [name, setter] : table) {
    // The lookup reads the map passed in and not the process environment, so a caller can supply
    // values of its own. A variable that is set but empty is returned as found.
    auto raw = settingFromEnv(name, [&env](const std::string& var) -> std::optional<std::string> {
      auto it = env.find(var);
      if (it == env.end()) return std::nullopt;
      return it->second;
    });
    if (!raw) continue;
    const bool textual = name == "cloudHost" || name == "publicBaseUrl" || name == "passwordHashStrength" ||
                         name == "operatorToken" || name == "formSecret" || name == "cloudDb";
    setter(s, envValue(name, *raw, textual ? json("") : json(0)));
  }
  return s;
}

}  // namespace kop::cloud
