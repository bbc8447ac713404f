#pragma once
// A virtual X display (Xvfb at 1280x720) for the screen tests that run the graphical client as its own
// process; an empty name when Xvfb is missing or would not start.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

namespace kop::gfx::test {

inline std::string onPath(const std::string& name) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string dir; std::getline(path, dir, ':');)
    if (access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0)
      return (std::filesystem::path(dir) / name).string();
  return {};
}

// A virtual display, or an empty name when none could be started.
struct Display {
  pid_t pid = -1;
  std::string name;
  Display() {
    const auto xvfb = onPath("Xvfb");
    if (xvfb.empty()) return;
    for (int attempt = 0; attempt < 3 && name.empty(); ++attempt) {
      int fds[2];
      if (pipe(fds) != 0) return;
      pid = fork();
      if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      close(fds[1]);
      char buf[32] = {};
      const ssize_t n = read(fds[0], buf, sizeof buf - 1);
      close(fds[0]);
      std::string number(buf, buf + std::max<ssize_t>(n, 0));
      while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (!number.empty() && waitpid(pid, nullptr, WNOHANG) == 0)
        name = ":" + number;
      else
        stop();
    }
  }
  ~Display() { stop(); }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

}  // namespace kop::gfx::test
