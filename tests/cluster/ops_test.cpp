// The operator's side of kopratu-server as a process: health, readiness and metrics on the HTTP port,
// JSON log lines, and the drain on SIGTERM (no new rooms, the running one finishes within drainSeconds).
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>

#include <enet/enet.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "net/service/enet_transport.h"
#include "netservice/harness.h"
#include "support/database_servers.h"

namespace kop::server {
namespace {

using net::test::TestClient;
using Clock = std::chrono::steady_clock;

uint16_t freeUdpPort() {
  net::ensureEnetInitialised();
  ENetAddress any{ENET_HOST_ANY, 0};
  ENetHost* probe = enet_host_create(&any, 1, 1, 0, 0);
  uint16_t port = probe ? probe->address.port : 0;
  if (probe) enet_host_destroy(probe);
  return port;
}

TEST(ServerOps, HealthReadinessMetricsJsonLogsAndADrainOnSigterm) {
  const std::string binary = std::string(KOP_BINARY_DIR) + "/server/kopratu-server";
  ASSERT_TRUE(std::filesystem::exists(binary));
  const uint16_t port = freeUdpPort();
  const int httpPort = kop::test::freeTcpPort();
  auto dir = kop::test::freshTempFolder("ops");
  const auto log = dir / "server.log";
  setenv("KOPRATU_DRAIN_SECONDS", "2", 1);
  setenv("KOPRATU_PASSWORD_HASH_STRENGTH", "minimum", 1);
  setenv("KOPRATU_WORKERS", "2", 1);  // the room lives on a worker, behind the front; both show in the figures
  pid_t pid = kop::test::spawnLogged({binary, "--port", std::to_string(port), "--http-port", std::to_string(httpPort),
                                      "--data", (dir / "data").string(), "--voice-port", "0", "--log-format", "json"},
                                     log.string());
  unsetenv("KOPRATU_DRAIN_SECONDS");
  unsetenv("KOPRATU_PASSWORD_HASH_STRENGTH");
  unsetenv("KOPRATU_WORKERS");
  ASSERT_GT(pid, 0);

  httplib::Client http("127.0.0.1", httpPort);
  http.set_connection_timeout(2);
  auto start = Clock::now();
  auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  auto health = http.Get("/healthz");
  while (!health && now() < 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    health = http.Get("/healthz");
  }
  ASSERT_TRUE(health) << kop::test::fileText(log);
  EXPECT_EQ(health->status, 200);
  auto ready = http.Get("/readyz");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->status, 200) << ready->body;
  EXPECT_EQ(nlohmann::json::parse(ready->body)["database"], true);

  std::vector<std::unique_ptr<TestClient>> clients;
  auto add = [&] {
    auto c = std::make_unique<TestClient>();
    net::EnetClientDef def;
    def.port = port;
    net::RoomClientDef cdef;
    cdef.logger = std::make_shared<spdlog::logger>("ops-test");
    c->net = std::make_unique<net::RoomClient>(std::make_unique<net::EnetClientTransport>(def), cdef);
    c->net->addListener(&c->rec);
    clients.push_back(std::move(c));
    return clients.back().get();
  };
  auto pumpUntil = [&](const std::function<bool()>& done, double limit = 10) {
    double end = now() + limit;
    while (!done() && now() < end) {
      for (auto& c : clients) c->net->service(now());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  TestClient* host = add();
  (*host)->connect("app", "eu", "1.0");
  ASSERT_TRUE(pumpUntil([&] { return (*host)->isConnected(); }));
  ASSERT_TRUE((*host)->createRoom("OPS01", {}));
  ASSERT_TRUE(pumpUntil([&] { return (*host)->inRoom(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the figures are refreshed every 100 ms

  auto metrics = http.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  EXPECT_NE(metrics->get_header_value("Content-Type").find("text/plain; version=0.0.4"), std::string::npos);
  for (const char* line :
       {"kopratu_players 1\n", "kopratu_rooms 1\n", "kopratu_draining 0\n",
        "kopratu_http_requests_total{method=\"GET\",route=\"/healthz\",status=\"200\"} 1\n",
        "kopratu_disconnects_total{cause=\"ServerShutdown\"} 0\n", "# TYPE kopratu_store_write_seconds histogram\n",
        "kopratu_worker_players{worker=\"front\"} 0\n", "kopratu_worker_rooms{worker=\"front\"} 0\n"})
    EXPECT_NE(metrics->body.find(line), std::string::npos) << line << "\n" << metrics->body;
  const bool onWorker0 = metrics->body.find("kopratu_worker_rooms{worker=\"0\"} 1\n") != std::string::npos;
  const bool onWorker1 = metrics->body.find("kopratu_worker_rooms{worker=\"1\"} 1\n") != std::string::npos;
  EXPECT_NE(onWorker0, onWorker1) << "the room on exactly one worker\n" << metrics->body;

  ::kill(pid, SIGTERM);
  ASSERT_TRUE(pumpUntil([&] {
    auto r = http.Get("/readyz");
    return r && r->status == 503;
  }));
  TestClient* late = add();
  (*late)->connect("app", "eu", "1.0");
  ASSERT_TRUE(pumpUntil([&] { return (*late)->isConnected(); }));
  ASSERT_TRUE((*late)->createRoom("OPS02", {}));
  ASSERT_TRUE(pumpUntil([&] { return !late->rec.failures.empty(); }));
  EXPECT_EQ(late->rec.failures[0].first, net::JoinError::ServerFull) << "no new rooms while draining";
  EXPECT_TRUE((*host)->inRoom()) << "the running room carries on";
  ASSERT_TRUE(pumpUntil([&] { return !host->rec.disconnects.empty(); }));
  EXPECT_EQ(host->rec.disconnects[0], net::DisconnectCause::ServerShutdown);
  int status = -1;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::istringstream lines(kop::test::fileText(log));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object()) << "not a JSON line: " << line;
    EXPECT_TRUE(j.contains("time") && j.contains("level") && j.contains("message")) << line;
    ++count;
  }
  EXPECT_GT(count, 3);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kop::server
