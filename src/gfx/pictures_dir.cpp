/*
 * Finds a pictures folder by trying the environment variable, then the user-dirs file, then a
 * folder under home. An empty string means "not found" and lets the next step run. The variable
 * lookup is passed in, so the process environment is read only by the overload without arguments.
 */
#include "gfx/pictures_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kop::gfx {

std::string picturesDirFromUserDirs(const std::string& fileText, const std::string& home) {
  std::istringstream in(fileText);
  std::string line;
  const std::string key = "XDG_PICTURES_DIR=";
  while (std::getline(in, line)) {
    auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) return {};
      // 5 is the length of "$HOME": with home "/home/u", "$HOME/Pics" becomes "/home/u/Pics".
      value = home + value.substr(5);
    }
    return !value.empty() && value.front() == '/' ? value : std::string();
  }
  return {};
}

std::string picturesDir(const EnvLookup& env) {
  auto get = [&](const char* name) { return env(name).value_or(""); };
  if (auto own = get("XDG_PICTURES_DIR"); !own.empty() && own.front() == '/') return own;
  const std::string home = get("HOME");
  std::string config = get("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs");
    std::stringstream text;
    text << in.rdbuf();
    // A file that cannot be opened leaves the text empty, which names no folder, so the fallback
    // below is taken.
    if (auto named = picturesDirFromUserDirs(text.str(), home); !named.empty()) return named;
  }
  return home.empty() ? std::string("Pictures") : home + "/Pictures";
}

std::string picturesDir() {
  return picturesDir([](const std::string& name) -> std::optional<std::string> {
    if (const char* v = std::getenv(name.c_str())) return std::string(v);
    return std::nullopt;
  });
}

}  // namespace kop::gfx
