// Settings parsing: one table of keys, each with how to read it from JSON.
#include "server_settings.h"

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/env_names.h"

namespace kop::server {
namespace {

using nlohmann::json;

// Reads an integer within min..max, both included. A float such as 5.0 is refused, and `out` is
// written only on success.
template <class T>
bool readInt(const json& v, T& out, long long min, long long max) {
  if (!v.is_number_integer()) return false;
  long long x = v.get<long long>();
  // The range is checked on the wide value, before the cast: 70000 for a 16-bit port is refused
  // here, where the cast alone would turn it into 4464.
  if (x < min || x > max) return false;
  out = T(x);
  return true;
}
bool readStrings(const json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return false;
  // Gathered in a local list, so one bad element leaves `out` as it was. An empty array passes and
  // clears the list.
  std::vector<std::string> list;
  for (const auto& x : v) {
    if (!x.is_string() || x.get<std::string>().empty()) return false;
    list.push_back(x.get<std::string>());
  }
  out = std::move(list);
  return true;
}

// One row of the table. `expected` completes "must be ..." in error messages, so it has to state
// the same bounds that `read` enforces.
struct Setting {
  const char* key;
  const char* expected;
  std::function<bool(const json&, ServerSettings&)> read;
};

// The one list of keys behind find, settingKeys and applyEnvironment. It is built on first use and
// not changed afterwards, so the pointers find returns stay valid. A new key needs a row here and,
// if its value is not a plain JSON number, a place in environmentValue.
const std::vector<Setting>& table() {
  using S = ServerSettings;
  static const std::vector<Setting> settings = {
      {"host", "a non-empty string",
       [](const json& v, S& s) {
         // The comma expression assigns and then yields true, so the assignment happens only after
         // both checks have passed.
         return v.is_string() && !v.get<std::string>().empty() && (s.host = v.get<std::string>(), true);
       }},
      {"port", "an integer 1..65535", [](const json& v, S& s) { return readInt(v, s.port, 1, 65535); }},
      {"httpPort", "an integer 1..65535", [](const json& v, S& s) { return readInt(v, s.httpPort, 1, 65535); }},
      {"dataDir", "a non-empty string",
       [](const json& v, S& s) {
         return v.is_string() && !v.get<std::string>().empty() && (s.dataDir = v.get<std::string>(), true);
       }},
      {"feedsDir", "a non-empty string",
       [](const json& v, S& s) {
         return v.is_string() && !v.get<std::string>().empty() && (s.feedsDir = v.get<std::string>(), true);
       }},
      {"maxFeedBytes", "an integer 1024..16777216",
       [](const json& v, S& s) { return readInt(v, s.maxFeedBytes, 1024, 16 << 20); }},
      {"maxMessageBytes", "an integer 64..1048576",
       [](const json& v, S& s) { return readInt(v, s.service.maxMessageBytes, 64, 1 << 20); }},
      {"maxMessagesPerSecond", "an integer 1..100000",
       [](const json& v, S& s) { return readInt(v, s.service.maxMessagesPerSecond, 1, 100000); }},
      {"maxPlayersPerRoom", "an integer 2..64",
       [](const json& v, S& s) { return readInt(v, s.service.maxPlayersPerRoom, 2, 64); }},
      {"maxPropertyBytes", "an integer 16..1048576",
       [](const json& v, S& s) { return readInt(v, s.service.maxPropertyBytes, 16, 1 << 20); }},
      {"maxBufferedCallsPerRoom", "an integer 0..100000",
       [](const json& v, S& s) { return readInt(v, s.service.maxBufferedCallsPerRoom, 0, 100000); }},
      {"maxObjectsPerRoom", "an integer 1..100000",
       [](const json& v, S& s) { return readInt(v, s.service.maxObjectsPerRoom, 1, 100000); }},
      {"maxRooms", "an integer 1..1000000",
       [](const json& v, S& s) { return readInt(v, s.service.maxRooms, 1, 1000000); }},
      {"serverTimeout", "a number of seconds 0.5..3600",
       [](const json& v, S& s) {
         if (!v.is_number() || v.get<double>() < 0.5 || v.get<double>() > 3600) return false;
         s.service.serverTimeout = v.get<double>();
         return true;
       }},
      {"rejoinGrace", "a number of seconds 0..600 (0: a lost player leaves at once)",
       [](const json& v, S& s) {
         if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 600) return false;
         s.service.rejoinGraceSeconds = v.get<double>();
         return true;
       }},
      {"defaultCcuLimit", "an integer 0..10000000 (0: no limit)",
       [](const json& v, S& s) { return readInt(v, s.service.defaultCcuLimit, 0, 10000000); }},
      {"ccuLimits", "an object of application id -> integer 0..10000000",
       [](const json& v, S& s) {
         if (!v.is_object()) return false;
         // The new limits replace the old map instead of being merged into it, so ids missing from
         // the object lose their own limit. A bad entry returns before the move, and the
         // half-filled map is discarded.
         std::map<std::string, int> limits;
         for (const auto& [id, n] : v.items())
           if (id.empty() || !readInt(n, limits[id], 0, 10000000)) return false;
         s.service.ccuLimits = std::move(limits);
         return true;
       }},
      {"streamBatchMs", "a number of milliseconds 0..100",
       [](const json& v, S& s) {
         if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 100) return false;
         // The key is in milliseconds, the service field in seconds: 20 becomes 0.02.
         s.service.streamBatchSeconds = v.get<double>() / 1000;
         return true;
       }},
      {"workers", "an integer 0..256 (0: one per core)",
       [](const json& v, S& s) { return readInt(v, s.workers, 0, 256); }},
      {"workerBasePort", "an integer 0..65535 (0: the room port + 10)",
       [](const json& v, S& s) { return readInt(v, s.workerBasePort, 0, 65535); }},
      {"maxPeers", "an integer 1..4095", [](const json& v, S& s) { return readInt(v, s.maxPeers, 1, 4095); }},
      {"socketReceiveBytes", "an integer 65536..1073741824",
       [](const json& v, S& s) { return readInt(v, s.socketReceiveBytes, 65536, 1 << 30); }},
      {"statsInterval", "an integer of seconds 1..86400",
       [](const json& v, S& s) { return readInt(v, s.statsIntervalSeconds, 1, 86400); }},
      {"voicePort", "an integer -1..65535 (-1: the room port + 1, 0: no voice)",
       [](const json& v, S& s) { return readInt(v, s.voicePort, -1, 65535); }},
      {"voiceSecret", "a string of 32 to 256 characters",
       [](const json& v, S& s) {
         if (!v.is_string() || v.get<std::string>().size() < 32 || v.get<std::string>().size() > 256) return false;
         s.voiceSecret = v.get<std::string>();
         return true;
       }},
      {"cluster", "a redis://HOST:PORT address or empty",
       [](const json& v, S& s) {
         if (!v.is_string()) return false;
         auto url = v.get<std::string>();
         // rfind with position 0 can match only at the start, which makes this a prefix test. Only
         // the scheme is checked here.
         if (!url.empty() && url.rfind("redis://", 0) != 0) return false;
         s.cluster = url;
         return true;
       }},
      {"clusterAdvertise", "HOST:PORT or empty",
       [](const json& v, S& s) {
         if (!v.is_string()) return false;
         auto text = v.get<std::string>();
         auto colon = text.rfind(':');
         // The last colon splits host from port, so an IPv6 form such as [::1]:7350 passes.
         // ":7350" and "host:" are refused because one side is empty.
         if (!text.empty() && (colon == std::string::npos || colon == 0 || colon + 1 == text.size())) return false;
         s.clusterAdvertise = text;
         return true;
       }},
      {"clusterNodeId", "a string of at most 64 characters",
       [](const json& v, S& s) {
         return v.is_string() && v.get<std::string>().size() <= 64 && (s.clusterNodeId = v.get<std::string>(), true);
       }},
      {"clusterExpiry", "an integer of seconds 1..300",
       [](const json& v, S& s) { return readInt(v, s.clusterExpirySeconds, 1, 300); }},
      {"drainSeconds", "an integer of seconds 0..86400",
       [](const json& v, S& s) { return readInt(v, s.drainSeconds, 0, 86400); }},
      {"logFormat", "\"text\" or \"json\"",
       [](const json& v, S& s) {
         if (!v.is_string() || (v.get<std::string>() != "text" && v.get<std::string>() != "json")) return false;
         s.logFormat = v.get<std::string>();
         return true;
       }},
      {"cloudDb", "a postgresql:// address or empty",
       [](const json& v, S& s) {
         if (!v.is_string()) return false;
         auto url = v.get<std::string>();
         if (!url.empty() && url.rfind("postgresql://", 0) != 0 && url.rfind("postgres://", 0) != 0) return false;
         s.cloudDb = url;
         return true;
       }},
      {"appIds", "a list of non-empty strings", [](const json& v, S& s) { return readStrings(v, s.service.appIds); }},
      {"regions", "a list of non-empty strings", [](const json& v, S& s) { return readStrings(v, s.service.regions); }},
      {"stateBufferedCalls", "a list of non-empty strings",
       [](const json& v, S& s) { return readStrings(v, s.service.stateBufferedCalls); }},
  };
  return settings;
}

const Setting* find(const std::string& key) {
  for (const auto& s : table())
    if (key == s.key) return &s;
  return nullptr;
}

// Splits at commas, trims white space around the items and drops empty ones: " a, ,b c" gives "a"
// and "b c".
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  // std::isspace is undefined for negative values other than EOF, and a plain char may be negative
  // for non-ASCII bytes, hence the uint8_t casts in both trims.
  while (std::getline(in, item, ',')) {
    while (!item.empty() && std::isspace(uint8_t(item.back()))) item.pop_back();
    size_t start = 0;
    while (start < item.size() && std::isspace(uint8_t(item[start]))) ++start;
    if (start < item.size()) out.push_back(item.substr(start));
  }
  return out;
}

// Turns an environment string into the JSON value its key expects.
bool environmentValue(const std::string& key, const std::string& text, json& out) {
  // These keys take the text as it is. Parsed as JSON, a bare word such as localhost would fail,
  // and a node id of 42 would become a number that its reader refuses.
  if (key == "host" || key == "dataDir" || key == "voiceSecret" || key == "cluster" || key == "clusterAdvertise" ||
      key == "clusterNodeId" || key == "logFormat" || key == "cloudDb" || key == "feedsDir") {
    out = text;
  } else if (key == "appIds" || key == "regions" || key == "stateBufferedCalls") {
    out = splitList(text);
  } else if (key == "ccuLimits") {
    // Starts as an object, not null, so empty text still meets the reader's is_object check and
    // clears the limits.
    out = json::object();
    for (const auto& pair : splitList(text)) {
      // The first equals sign ends the id: "app=100" gives app and 100. In "a=b=5" the rest,
      // "b=5", is not valid JSON, so the pair is refused. A repeated id keeps its last limit.
      auto eq = pair.find('=');
      if (eq == std::string::npos) return false;
      // With exceptions switched off, a parse error comes back as a discarded value. Type and
      // range are left to the key's reader.
      json n = json::parse(pair.substr(eq + 1), nullptr, false);
      if (n.is_discarded()) return false;
      out[pair.substr(0, eq)] = n;
    }
  } else {
    // The remaining keys are numbers, and text such as 8080 or 0.5 is already valid JSON.
    out = json::parse(text, nullptr, false);
    if (out.is_discarded()) return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& settingKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const auto& s : table()) k.push_back(s.key);
    return k;
  }();
  return keys;
}

bool applySettingsJson(const std::string& jsonText, ServerSettings& settings, std::string& error) {
  json doc = json::parse(jsonText, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "settings must be a JSON object";
    return false;
  }
  // Readers write into this copy, and `settings` is replaced only after the last key has passed,
  // so a document with one bad key changes nothing.
  ServerSettings next = settings;
  // nlohmann::json keeps object keys sorted, so with several mistakes the error names the first in
  // key order, not the first in the file.
  for (const auto& [key, value] : doc.items()) {
    const Setting* s = find(key);
    if (!s) {
      error = "unknown setting \"" + key + "\"";
      return false;
    }
    if (!s->read(value, next)) {
      error = "setting \"" + key + "\" must be " + s->expected;
      return false;
    }
  }
  settings = std::move(next);
  return true;
}

bool applySettingsFile(const std::string& path, ServerSettings& settings, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  // An empty file gives an empty string, which is not JSON, so it fails in applySettingsJson
  // instead of counting as no settings.
  std::stringstream text;
  text << in.rdbuf();
  if (!applySettingsJson(text.str(), settings, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// Walks the table, not the environment, so a variable with an unknown name goes unnoticed, unlike
// an unknown key in the file. As with JSON, `settings` changes only when every variable found was
// accepted.
bool applyEnvironment(ServerSettings& settings, const std::function<const char*(const char*)>& getenv,
                      std::string& error) {
  ServerSettings next = settings;
  for (const auto& s : table()) {
    std::string name;
    const char* text = nullptr;
    // The first name that is set wins, so the order from envNamesFor decides between spellings. A
    // variable set to an empty string counts as set: it clears `cluster` but is an error for a
    // number such as `port`.
    for (const auto& candidate : envNamesFor(s.key))
      if ((text = getenv(candidate.c_str()))) {
        name = candidate;
        break;
      }
    if (!text) continue;
    json value;
    if (!environmentValue(s.key, text, value) || !s.read(value, next)) {
      // Names the variable that was found instead of the key, and leaves its value out, which for
      // voiceSecret keeps the secret out of the message.
      error = name + " must be " + s.expected;
      return false;
    }
  }
  settings = std::move(next);
  return true;
}

}  // namespace kop::server
