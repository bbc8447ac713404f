/*
 * Gives the client its desktop services through SDL and POSIX process calls. An address passes the
 * check in browsableUrl before it reaches SDL or the launcher, which by default is spawnDetached.
 */
#include "gfx/desktop_os.h"

#include <SDL.h>
#include <spawn.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <thread>

extern char** environ;

namespace kop::gfx {

bool browsableUrl(const std::string& url) {
  auto startsWith = [&](const char* prefix) {
    const std::string p(prefix);
    return url.size() > p.size() &&
           std::equal(p.begin(), p.end(), url.begin(), [](char a, char b) { return a == std::tolower(uint8_t(b)); });
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  return std::none_of(url.begin(), url.end(), [](char c) { return uint8_t(c) <= 0x20 || c == 0x7f; });
}

bool spawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  // These pointers borrow the strings in argv, which must stay unchanged until the spawn call
  // returns; the array must end in a null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // xdg-open hands the page to the browser and returns; reaping it here keeps no zombie behind.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

DesktopOs::DesktopOs(bool sdlOpenUrl, Launcher launcher)
    : sdlOpenUrl_(sdlOpenUrl), launcher_(launcher ? std::move(launcher) : Launcher(spawnDetached)) {}

std::string DesktopOs::text() const {
  char* raw = SDL_GetClipboardText();
  std::string out = raw ? raw : "";
  // The clipboard text is SDL's allocation, so it is copied first and then released with SDL_free.
  SDL_free(raw);
  return out;
}

void DesktopOs::setText(const std::string& text) {
  if (SDL_SetClipboardText(text.c_str()) != 0) spdlog::warn("clipboard: {}", SDL_GetError());
}

bool DesktopOs::openUrl(const std::string& url) {
  if (!browsableUrl(url)) {
    spdlog::warn("not opening \"{}\": only http and https addresses go to the browser", url);
    return false;
  }
  if (sdlOpenUrl_ && SDL_OpenURL(url.c_str()) == 0) return true;
  return launcher_({"xdg-open", url});
}

}  // namespace kop::gfx
