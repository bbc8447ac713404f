#pragma once
// The operating-system services of the graphical client on a desktop: the system clipboard through SDL,
// pages opened in the system browser (SDL_OpenURL, else xdg-open started directly, without a shell), no
// vibration, and the application's quit request, which the front end's loop watches.
#include <functional>
#include <string>
#include <vector>

#include "platform/os.h"

namespace kop::gfx {

// Only http and https addresses of printable characters go to the browser: anything else (a file: or
// javascript: address, a control character) could make the system run or open something unintended.
bool browsableUrl(const std::string& url);

class DesktopOs final : public platform::OsServices {
 public:
  // Starts a program with its arguments, without a shell; true when it started. Replaceable for tests.
  using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
  // `sdlOpenUrl`: hands the address to SDL first (off in tests, where nothing must really open).
  explicit DesktopOs(bool sdlOpenUrl = true, Launcher launcher = {});

  std::string text() const override;
  void setText(const std::string& text) override;
  bool openUrl(const std::string& url) override;
  void vibrate(int) override {}
  void quit() override { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

 private:
  bool sdlOpenUrl_;
  Launcher launcher_;
  bool quitRequested_ = false;
};

// Starts `argv` detached from this process, searching PATH, without a shell.
bool spawnDetached(const std::vector<std::string>& argv);

}  // namespace kop::gfx
