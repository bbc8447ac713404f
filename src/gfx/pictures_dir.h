#pragma once
// The user's pictures folder, where the screenshot button keeps its album: $XDG_PICTURES_DIR, else the
// XDG_PICTURES_DIR line of the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, ~/.config by default) with
// $HOME expanded, else ~/Pictures. Only absolute folders are taken.
#include <functional>
#include <optional>
#include <string>

namespace kop::gfx {

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

std::string picturesDir(const EnvLookup& env);
std::string picturesDir();  // from the process environment

// The folder a user-dirs file names for XDG_PICTURES_DIR; empty when it names none or a relative one.
std::string picturesDirFromUserDirs(const std::string& fileText, const std::string& home);

}  // namespace kop::gfx
