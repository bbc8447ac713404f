// Acknowledged profile writes survive the service being killed without warning.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cloud_fixture.h"

namespace kop::cloud::test {
namespace {

// kopratu-cloud as a child process; the port is read from its first line of output.
class CloudProcess {
 public:
  CloudProcess(const std::filesystem::path& data, int port) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      if (int quiet = open("/dev/null", O_WRONLY); quiet >= 0) dup2(quiet, STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      setenv("KOPRATU_PASSWORD_HASH_STRENGTH", "minimum", 1);
      const auto portText = std::to_string(port);
      execl(KOP_CLOUD_EXECUTABLE, KOP_CLOUD_EXECUTABLE, "--data", data.c_str(), "--port", portText.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    char line[256] = {};
    if (in && fgets(line, sizeof line, in)) std::sscanf(line, "kopratu-cloud listening on port %d", &port_);
    if (in) fclose(in);
  }
  ~CloudProcess() { kill(SIGKILL); }
  int port() const { return port_; }
  void kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST(DurabilityTest, EveryAcknowledgedWriteSurvivesSigkill) {
  const auto data = freshDataDir("durable");
  auto first = std::make_unique<CloudProcess>(data, 0);
  ASSERT_GT(first->port(), 0);
  const int port = first->port();

  constexpr int kWriters = 4;
  std::vector<std::string> ids(kWriters), tokens(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    httplib::Client c("127.0.0.1", port);
    auto r = c.Post("/auth/signup",
                    json{{"email", "w" + std::to_string(w) + "@example.com"}, {"password", "secret-pw"}}.dump(),
                    "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201);
    auto body = json::parse(r->body);
    ids[w] = body["user"]["id"];
    tokens[w] = body["accessToken"];
  }

  // Each writer counts up its own "Coin" and remembers the last value acknowledged.
  std::vector<std::atomic<int>> acked(kWriters);
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);
      for (int value = 1; !stop; ++value) {
        auto r = c.Put(("/db/Users/" + ids[w] + "/Coin").c_str(), {{"Authorization", "Bearer " + tokens[w]}},
                       std::to_string(value), "application/json");
        if (!r || r->status != 204) break;
        acked[w] = value;
      }
    });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto slowest = [&] {
    int least = acked[0];
    for (auto& a : acked) least = std::min(least, a.load());
    return least;
  };
  while (slowest() < 200 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GE(slowest(), 200) << "the writers stalled before the kill";
  first->kill(SIGKILL);  // in the middle of the stream
  stop = true;
  for (auto& t : writers) t.join();
  first.reset();

  CloudProcess second(data, 0);
  ASSERT_GT(second.port(), 0);
  for (int w = 0; w < kWriters; ++w) {
    httplib::Client c("127.0.0.1", second.port());
    auto r = c.Get(("/db/Users/" + ids[w]).c_str(), {{"Authorization", "Bearer " + tokens[w]}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const int stored = json::parse(r->body)["Coin"].get<int>();
    // Every acknowledged value is there; at most the one write in flight got further.
    EXPECT_GE(stored, acked[w].load()) << "writer " << w;
    EXPECT_LE(stored, acked[w].load() + 1) << "writer " << w;
  }
  second.kill(SIGKILL);
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace kop::cloud::test
