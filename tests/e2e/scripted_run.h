#pragma once
// One kopratu-server and headless kopratu processes driven by scripts, in a folder of their own that is kept
// when the test fails (server and client logs, scripts, dumps).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "processes.h"

namespace kop::e2e {

class ScriptedRun : public ::testing::Test {
 protected:
  static inline const std::string kClient = std::string(KOP_BINARY_DIR) + "/src/app/kopratu";
  static inline const std::string kServer = std::string(KOP_BINARY_DIR) + "/server/kopratu-server";

  // A fresh folder named after `prefix` and this process, and the server in it on fresh ports.
  void startServerIn(const std::string& prefix, const std::vector<std::string>& serverArgs = {}) {
    dir_ = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    server_ = startServer(kServer, (dir_ / "server").string(), (dir_ / "server.log").string(), ports_, serverArgs);
    ASSERT_TRUE(server_->started());
    ASSERT_NE(server_->output().find("ready"), std::string::npos) << server_->output();
  }
  void TearDown() override {
    clients_.clear();
    server_.reset();
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }
  // A headless client named `name` (its home and log in the folder) running the script `text` against the
  // server's room service, with `extraArgs` after the common ones.
  Child& client(const std::string& name, const std::string& text, const std::vector<std::string>& extraArgs = {}) {
    auto script = dir_ / (name + ".kop");
    std::ofstream(script) << text;
    std::vector<std::string> argv{kClient,       "--headless",    "--server", "127.0.0.1:" + std::to_string(ports_.udp),
                                  "--script",    script.string(), "--home",   (dir_ / name).string(),
                                  "--log-level", "info"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    clients_.push_back(std::make_unique<Child>(argv, (dir_ / (name + ".log")).string()));
    return *clients_.back();
  }
  std::string path(const std::string& file) const { return (dir_ / file).string(); }
  nlohmann::json dump(const std::string& file) const { return nlohmann::json::parse(readFile(path(file))); }
  // Whether a client wrote `file` (whole: a dump is written at once, but may be seen empty for a moment).
  bool waitForFile(const std::string& file, double seconds) const {
    for (double t = 0; t < seconds; t += 0.05) {
      if (std::filesystem::exists(path(file)) && !readFile(path(file)).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::filesystem::path dir_;
  ServerPorts ports_;
  std::unique_ptr<Child> server_;
  std::vector<std::unique_ptr<Child>> clients_;
};

}  // namespace kop::e2e
