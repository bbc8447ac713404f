/*
 * Runs a real CloudServer inside the test process, over a folder that tests can edit while it
 * serves. The constructor creates the folder and starts the server, whose feed route reads through
 * the shared FeedFolder. The first start records the port it was given and later starts ask for
 * that port again, so addresses handed out earlier still fit after a stop and start.
 */
#pragma once
// The cloud service on a free loopback port serving a temporary feed folder, as kopratu-server does.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "cloud/cloud_server.h"
#include "feeds/feed_folder.h"
#include "feeds/feed_routes.h"

namespace kop::feeds::test {

// The process id separates parallel test processes and the counter separates calls within one.
inline std::filesystem::path freshDir(const std::string& name) {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("kop_feeds_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

class FeedServer {
 public:
  explicit FeedServer(std::size_t maxBytes = 4096) : root_(freshDir("server")), folder_(root_ / "feeds", maxBytes) {
    std::filesystem::create_directories(root_ / "feeds");
    start();
  }
  ~FeedServer() {
    // The server goes first, because its route uses folder_ and its data lies under root_.
    server_.reset();
    std::filesystem::remove_all(root_);
  }
  void start() {
    cloud::CloudServerConfig config;
    config.dataDir = root_ / "cloud";
    config.port = port_;
    config.settings.passwordHashStrength = cloud::PasswordHashStrength::Minimum;
    config.extraRoutes = [this](cloud::HttpServer& http) { addFeedRoutes(http, folder_); };
    server_ = std::make_unique<cloud::CloudServer>(config);
    server_->start();
    port_ = server_->port();
  }
  void stop() { server_.reset(); }

  // Writes a feed file, giving it a later modification time than any earlier write of the same file.
  void write(const std::string& name, const std::string& content) {
    auto path = root_ / "feeds" / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    // The offset grows with each write: the third is stamped three seconds ahead, so quick edits
    // never share a time.
    auto when = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++edits_);
    std::filesystem::last_write_time(path, when);
  }
  std::filesystem::path dir() const { return root_ / "feeds"; }
  std::filesystem::path root() const { return root_; }
  int port() const { return port_; }
  std::string url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/feeds/" + name;
  }

 private:
  std::filesystem::path root_;
  FeedFolder folder_;
  std::unique_ptr<cloud::CloudServer> server_;
  int port_ = 0;
  int edits_ = 0;
};

}  // namespace kop::feeds::test
