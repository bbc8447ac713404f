#pragma once
// Child processes and free loopback ports for end-to-end tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kop::e2e {

// A port that was free on 127.0.0.1 a moment ago (the OS picks it).
inline int freePort(int type) {
  int fd = ::socket(AF_INET, type, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

inline std::string readFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A child process whose stdout and stderr go to one log file. Killed when the object goes.
class Child {
 public:
  Child(std::vector<std::string> argv, std::string logFile) : log_(std::move(logFile)) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Child() {
    if (running()) {
      ::kill(pid_, SIGTERM);
      wait(5.0);
      if (running()) {
        ::kill(pid_, SIGKILL);
        wait(5.0);
      }
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int sig) {
    if (running()) ::kill(pid_, sig);
  }
  // A crash as the others see it: no goodbye on the wire.
  void kill(int signal = SIGKILL) {
    if (running()) ::kill(pid_, signal);
    wait(5.0);
  }
  bool running() const { return pid_ > 0 && !exited_; }
  // Waits for the exit; returns the exit code, or -1 when it is still running after `seconds`.
  int wait(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!exited_) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (r < 0 || std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exited_ ? code_ : -1;
  }
  std::string output() const { return readFile(log_); }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
  std::string log_;
};

// Ports of a started kopratu-server.
struct ServerPorts {
  int udp = 0;   // room service
  int http = 0;  // cloud services
};

// Starts `serverBinary` on fresh loopback ports with `--data dataDir` and `extraArgs`, and waits until it
// reports "ready". A port found free may be taken by a parallel test before the server binds it: then it
// tries new ones. Returns the server (check its output for "ready") and fills `ports`.
inline std::unique_ptr<Child> startServer(const std::string& serverBinary, const std::string& dataDir,
                                          const std::string& logFile, ServerPorts& ports,
                                          const std::vector<std::string>& extraArgs = {}) {
  std::unique_ptr<Child> server;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ports.udp = freePort(SOCK_DGRAM);
    ports.http = freePort(SOCK_STREAM);
    std::vector<std::string> argv{
        serverBinary, "--port", std::to_string(ports.udp), "--http-port", std::to_string(ports.http),
        "--data",     dataDir};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    server = std::make_unique<Child>(argv, logFile);
    if (!server->started()) return server;
    for (int i = 0; i < 1500 && server->running() && server->output().find("ready") == std::string::npos; ++i)
      server->wait(0.02);
    if (server->running() || server->output().find("cannot listen") == std::string::npos) break;
  }
  return server;
}

}  // namespace kop::e2e
