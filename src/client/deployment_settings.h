#pragma once
// Deployment settings of one client: server addresses, application ids, version, privileged-account
// lists and named addresses/keys. Read from a JSON settings file, then overridden from the environment.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kop::client {

struct ServerAddress {
  std::string host = "127.0.0.1";
  int port = 7350;
  std::string text() const {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  }
};

// "HOST:PORT" (or "[v6]:PORT"); nullopt when the text is not an address with a port in 1..65535.
std::optional<ServerAddress> parseServerAddress(const std::string& text);

class DeploymentSettings {
 public:
  // Reads an environment variable; tests pass their own.
  using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
  static EnvLookup processEnvironment();

  // Built-in defaults: every region on loopback port 7350, two application ids, the build's version.
  DeploymentSettings();

  // Loads `path` over the defaults (a missing file keeps the defaults), then applies the environment.
  // Returns false and fills `error` when the file exists but cannot be read or is malformed.
  bool load(const std::string& path, const EnvLookup& env, std::string* error = nullptr);
  bool loadJsonText(const std::string& text, std::string* error = nullptr);
  void applyEnvironment(const EnvLookup& env);

  std::string version;
  std::vector<std::string> appIds;
  std::map<std::string, ServerAddress> regions;  // region code -> room server
  std::string defaultRegion = "asia";
  int sendRate = 33;
  int streamRate = 20;
  int keepAliveBackgroundMs = 120000;
  std::string cloudUrl;
  std::vector<std::string> privilegedAccounts;
  std::vector<std::string> specialCharacterAccounts;
  std::vector<std::string> goldenBoxAccounts;

  // The server of a region; "usw" selects "us"; an unknown code falls back to the default region.
  ServerAddress serverFor(const std::string& region) const;
  // Points every region at one server (the --server option).
  void setAllServers(const ServerAddress& address);

  // A further named setting (feed addresses, keys); empty when unset.
  std::string value(const std::string& name) const;
  void setValue(const std::string& name, std::string v) { values_[name] = std::move(v); }

  static bool listContains(const std::vector<std::string>& list, const std::string& email);

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace kop::client
