#pragma once
// Real PostgreSQL and Redis servers for the tests that need them: each instance is the test's own child
// process on a free loopback port with its data in a temporary folder, stopped and removed with the object.
// When the binaries are not installed, `installed()` is false and `skipReason()` says why (GTEST_SKIP);
// installed but not started is a failure (`available()` false, the reason with the server's log).
//
// PostgreSQL refuses to run as root; under root (CI containers) the instance runs as "nobody".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kop::test {

inline int freeTcpPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

inline bool tcpAccepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Runs argv with stdout and stderr into `log`; returns the pid (or -1).
inline pid_t spawnLogged(std::vector<std::string> argv, const std::string& log) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

inline int waitExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void stopChild(pid_t& pid, int sig) {
  if (pid <= 0) return;
  ::kill(pid, sig);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

// Waits until the child accepts on `port`. False when it exits first (the port was taken meanwhile by
// another test's server: the caller tries another) or after `seconds`.
inline bool listensOn(pid_t& pid, int port, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (pid > 0 && std::chrono::steady_clock::now() < until) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return false;
    }
    if (tcpAccepts(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::filesystem::path freshTempFolder(const std::string& what) {
  static int counter = 0;
  auto dir = std::filesystem::temp_directory_path() /
             ("kop_" + what + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The newest /usr/lib/postgresql/<version>/bin, or empty.
inline std::filesystem::path postgresBinaries() {
  std::filesystem::path best;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    auto bin = e.path() / "bin";
    if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "postgres") &&
        (best.empty() || e.path().filename().string() > best.parent_path().filename().string()))
      best = bin;
  }
  return best;
}

class PostgresInstance {
 public:
  // `durable`: commits reach the disk (fsync), as in production; tests leave it off for speed.
  explicit PostgresInstance(bool durable = false) {
    auto bin = postgresBinaries();
    if (bin.empty()) {
      reason_ = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb): skipped";
      installed_ = false;
      return;
    }
    dir_ = freshTempFolder("pg");
    auto data = dir_ / "data";
    std::filesystem::create_directories(data);
    std::vector<std::string> asUser;
    if (::geteuid() == 0) {
      // initdb and postgres refuse root; the folder is handed to "nobody", who runs them.
      std::filesystem::permissions(dir_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
      if (::chown(data.c_str(), 65534, 65534) != 0) {
        reason_ = "cannot hand the PostgreSQL folder to nobody: skipped";
        return;
      }
      asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    auto withUser = [&](std::vector<std::string> cmd) {
      std::vector<std::string> all = asUser;
      all.insert(all.end(), cmd.begin(), cmd.end());
      return all;
    };
    const std::string log = (dir_ / "postgres.log").string();
    pid_t init = spawnLogged(withUser({(bin / "initdb").string(), "-D", data.string(), "-U", "kopratu", "--auth=trust",
                                       "--no-sync", "-E", "UTF8", "--no-instructions"}),
                             log);
    if (init < 0 || waitExit(init) != 0) {
      reason_ = "initdb failed: " + fileText(log);
      return;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = freeTcpPort();
      pid_ = spawnLogged(withUser({(bin / "postgres").string(), "-D", data.string(), "-p", std::to_string(port_), "-c",
                                   "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=" + data.string(), "-c",
                                   durable ? "fsync=on" : "fsync=off", "-c", "max_connections=200"}),
                         log);
      if (listensOn(pid_, port_, 10)) {
        // The port opens a moment before the server takes sessions.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return;
      }
      stopChild(pid_, SIGKILL);
    }
    reason_ = "PostgreSQL did not start: " + fileText(log);
  }
  ~PostgresInstance() {
    stopChild(pid_, SIGINT);  // "fast" shutdown
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  PostgresInstance(const PostgresInstance&) = delete;
  PostgresInstance& operator=(const PostgresInstance&) = delete;

  bool installed() const { return installed_; }
  bool available() const { return reason_.empty(); }
  const std::string& skipReason() const { return reason_; }
  int port() const { return port_; }
  std::string url(const std::string& database = "postgres") const {
    return "postgresql://kopratu@127.0.0.1:" + std::to_string(port_) + "/" + database;
  }
  void kill() { stopChild(pid_, SIGKILL); }

 private:
  std::filesystem::path dir_;
  std::string reason_;
  bool installed_ = true;
  int port_ = 0;
  pid_t pid_ = -1;
};

class RedisInstance {
 public:
  // `password`: the server asks for it (requirepass).
  explicit RedisInstance(const std::string& password = "") {
    const char* binary = "/usr/bin/redis-server";
    if (!std::filesystem::exists(binary)) {
      reason_ = "Redis is not installed (no /usr/bin/redis-server): skipped";
      installed_ = false;
      return;
    }
    dir_ = freshTempFolder("redis");
    const std::string log = (dir_ / "redis.log").string();
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = freeTcpPort();
      std::vector<std::string> args = {
          binary, "--port", std::to_string(port_), "--bind",      "127.0.0.1", "--save", "", "--appendonly",
          "no",   "--dir",  dir_.string(),         "--daemonize", "no"};
      if (!password.empty()) args.insert(args.end(), {"--requirepass", password});
      pid_ = spawnLogged(args, log);
      if (listensOn(pid_, port_, 5)) return;
      stopChild(pid_, SIGKILL);
    }
    reason_ = "Redis did not start: " + fileText(log);
  }
  ~RedisInstance() {
    stopChild(pid_, SIGTERM);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  RedisInstance(const RedisInstance&) = delete;
  RedisInstance& operator=(const RedisInstance&) = delete;

  bool installed() const { return installed_; }
  bool available() const { return reason_.empty(); }
  const std::string& skipReason() const { return reason_; }
  int port() const { return port_; }
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

 private:
  std::filesystem::path dir_;
  std::string reason_;
  bool installed_ = true;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kop::test
