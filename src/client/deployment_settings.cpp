/*
 * Builds one client's settings in layers and answers lookups on the result. The constructor sets
 * defaults, loadJsonText overwrites just the keys a JSON document holds, and applyEnvironment goes
 * last so that the environment wins over both. load runs the last two in that order. Server
 * addresses from either source pass through parseServerAddress, and serverFor later picks one from
 * the region map that all the layers share.
 */
#include "client/deployment_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/env_names.h"
#include "core/version.h"

namespace kop::client {

// Splits at the colon after the closing bracket, or at the last colon when there is no bracket.
// For "[::1]:7350" the bracket closes at index 4, so the host is the three characters from index
// 1, "::1", and the port starts at index 6.
std::optional<ServerAddress> parseServerAddress(const std::string& text) {
  std::string host, port;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    auto colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // An unbracketed IPv6 address is ambiguous: "::1:7350" would split into "::1" and "7350", so a
    // colon left in the host refuses the text.
    if (host.find(':') != std::string::npos) return std::nullopt;
  }
  // Five digits at most keeps std::stoi below from overflowing, since the largest value it can see
  // is 99999.
  if (host.empty() || port.empty() || port.size() > 5) return std::nullopt;
  // std::stoi alone would accept a sign, leading blanks or trailing letters, and would throw on
  // text without digits.
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
  int p = std::stoi(port);
  if (p < 1 || p > 65535) return std::nullopt;
  return ServerAddress{host, p};
}

DeploymentSettings::EnvLookup DeploymentSettings::processEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

DeploymentSettings::DeploymentSettings() : version(appVersion()), appIds{"kopratu-a", "kopratu-b"} {
  for (const char* r : {"asia", "kr", "jp", "us", "eu"}) regions[r] = ServerAddress{};
}

bool DeploymentSettings::load(const std::string& path, const EnvLookup& env, std::string* error) {
  std::string file = path;
  if (auto over = settingFromEnv("settings", env); over && !over->empty()) file = *over;
  std::ifstream in(file, std::ios::binary);
  bool ok = true;
  if (in) {
    std::stringstream buf;
    buf << in.rdbuf();
    ok = loadJsonText(buf.str(), error);
    if (!ok && error) *error = file + ": " + *error;
  }
  // Runs even after a malformed file, so the overrides hold whatever load returns.
  applyEnvironment(env);
  return ok;
}

bool DeploymentSettings::loadJsonText(const std::string& text, std::string* error) {
  using nlohmann::json;
  // With exceptions turned off, a syntax error yields a discarded value, tested next. Wrong value
  // types further down still throw and end in the catch block.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    if (error) *error = "settings are not a JSON object";
    return false;
  }
  try {
    auto strings = [](const json& j) {
      std::vector<std::string> out;
      for (const auto& e : j) out.push_back(e.get<std::string>());
      return out;
    };
    // Keys are tested with contains first because operator[] on a non-const object would insert a
    // null for a missing key, and get would then throw.
    if (doc.contains("version") && !doc["version"].get<std::string>().empty())
      version = doc["version"].get<std::string>();
    if (doc.contains("appIds")) {
      auto ids = strings(doc["appIds"]);
      if (ids.empty()) {
        if (error) *error = "appIds must list at least one application id";
        return false;
      }
      appIds = ids;
    }
    if (doc.contains("regions")) {
      for (const auto& [code, addr] : doc["regions"].items()) {
        auto parsed = parseServerAddress(addr.get<std::string>());
        if (!parsed) {
          if (error) *error = "region '" + code + "' has a bad address '" + addr.get<std::string>() + "'";
          return false;
        }
        // Merges by code: regions the document does not name keep their address, whereas appIds
        // and the account lists are replaced whole.
        regions[code] = *parsed;
      }
    }
    if (doc.contains("defaultRegion")) defaultRegion = doc["defaultRegion"].get<std::string>();
    if (doc.contains("sendRate")) sendRate = doc["sendRate"].get<int>();
    if (doc.contains("streamRate")) streamRate = doc["streamRate"].get<int>();
    if (doc.contains("keepAliveBackgroundMs")) keepAliveBackgroundMs = doc["keepAliveBackgroundMs"].get<int>();
    if (doc.contains("cloudUrl")) cloudUrl = doc["cloudUrl"].get<std::string>();
    if (doc.contains("privilegedAccounts")) privilegedAccounts = strings(doc["privilegedAccounts"]);
    if (doc.contains("specialCharacterAccounts")) specialCharacterAccounts = strings(doc["specialCharacterAccounts"]);
    if (doc.contains("goldenBoxAccounts")) goldenBoxAccounts = strings(doc["goldenBoxAccounts"]);
    // Values that are not strings are kept as their JSON text, so the number 5 becomes "5" and
    // true becomes "true".
    if (doc.contains("values"))
      for (const auto& [k, v] : doc["values"].items()) values_[k] = v.is_string() ? v.get<std::string>() : v.dump();
  } catch (const json::exception& e) {
    if (error) *error = std::string("bad settings value: ") + e.what();
    return false;
  }
  if (sendRate < 1 || streamRate < 1) {
    if (error) *error = "sendRate and streamRate must be at least 1";
    return false;
  }
  return true;
}

// An empty variable leaves the servers and cloudUrl alone, but it does blank a named value. Only
// names already in values_ are looked up, so a named setting must exist before this runs to be
// overridden.
void DeploymentSettings::applyEnvironment(const EnvLookup& env) {
  if (auto s = settingFromEnv("server", env); s && !s->empty())
    if (auto addr = parseServerAddress(*s)) setAllServers(*addr);
  if (auto c = settingFromEnv("cloudUrl", env); c && !c->empty()) cloudUrl = *c;
  for (auto& [name, v] : values_)
    if (auto e = settingFromEnv(name, env)) v = *e;
}

// Tries the region, then defaultRegion, then the first entry in code order, which is "asia" among
// the built-in regions. An empty map gives the default loopback address.
ServerAddress DeploymentSettings::serverFor(const std::string& region) const {
  std::string code = region == "usw" ? "us" : region;
  if (auto it = regions.find(code); it != regions.end()) return it->second;
  if (auto it = regions.find(defaultRegion); it != regions.end()) return it->second;
  return regions.empty() ? ServerAddress{} : regions.begin()->second;
}

void DeploymentSettings::setAllServers(const ServerAddress& address) {
  for (auto& [code, a] : regions) a = address;
}

std::string DeploymentSettings::value(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

// The match is exact, including case. An empty email is on no list, even if the list holds an
// empty string.
bool DeploymentSettings::listContains(const std::vector<std::string>& list, const std::string& email) {
  return !email.empty() && std::find(list.begin(), list.end(), email) != list.end();
}

}  // namespace kop::client
