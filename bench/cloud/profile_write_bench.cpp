// Durable single-key profile writes through HTTP. The service runs as a kopratu-cloud
// child process pinned to one CPU (the last one, or KOP_BENCH_SERVER_CPU); the
// benchmark's client threads run on the other CPUs, one keep-alive connection and one
// account each. items_per_second is the
// number of acknowledged (committed and fsynced) writes per second.
//
//   build/<dir>/bench/cloud/cloud_bench --benchmark_filter=ProfileWrite
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

class CloudChild {
 public:
  CloudChild() {
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    const char* chosen = std::getenv("KOP_BENCH_SERVER_CPU");
    const long serverCpu = chosen ? std::strtol(chosen, nullptr, 10) : cpus - 1;
    data_ = std::filesystem::temp_directory_path() / ("kop_cloud_bench_" + std::to_string(getpid()));
    std::filesystem::remove_all(data_);
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(serverCpu, &one);
      sched_setaffinity(0, sizeof one, &one);
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      setenv("KOPRATU_PASSWORD_HASH_STRENGTH", "minimum", 1);
      // Every client thread connects from loopback: lift the per-address caps meant for the open internet.
      setenv("KOPRATU_HTTP_MAX_CONNECTIONS_PER_ADDRESS", "1024", 1);
      setenv("KOPRATU_THROTTLE_FREE_SIGN_UPS_PER_ADDRESS", "100000", 1);
      execl(KOP_CLOUD_EXECUTABLE, KOP_CLOUD_EXECUTABLE, "--data", data_.c_str(), "--port", "0",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    char line[256] = {};
    if (in && fgets(line, sizeof line, in)) std::sscanf(line, "kopratu-cloud listening on port %d", &port_);
    if (in) fclose(in);
    // Keep the clients off the server's core.
    cpu_set_t rest;
    CPU_ZERO(&rest);
    for (long c = 0; c < cpus; ++c)
      if (c != serverCpu) CPU_SET(c, &rest);
    if (cpus > 1) sched_setaffinity(0, sizeof rest, &rest);
  }
  ~CloudChild() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(data_);
  }
  int port() const { return port_; }

 private:
  std::filesystem::path data_;
  pid_t pid_ = -1;
  int port_ = 0;
};

CloudChild& service() {
  static CloudChild child;
  return child;
}

std::atomic<int> gAccounts{0};

void BM_ProfileWriteDurable(benchmark::State& state) {
  const int port = service().port();
  if (port <= 0) {
    state.SkipWithError("kopratu-cloud did not start");
    return;
  }
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  const auto email = "bench" + std::to_string(gAccounts++) + "@example.com";
  auto signup = client.Post("/auth/signup", nlohmann::json{{"email", email}, {"password", "bench-pw"}}.dump(),
                            "application/json");
  if (!signup || signup->status != 201) {
    const auto why = signup ? std::to_string(signup->status) + " " + signup->body : httplib::to_string(signup.error());
    state.SkipWithError(("sign-up failed: " + why).c_str());
    return;
  }
  auto session = nlohmann::json::parse(signup->body);
  const httplib::Headers auth{{"Authorization", "Bearer " + session["accessToken"].get<std::string>()}};
  const auto path = "/db/Users/" + session["user"]["id"].get<std::string>() + "/Coin";
  int value = 0;
  for (auto _ : state) {
    auto r = client.Put(path.c_str(), auth, std::to_string(++value), "application/json");
    if (!r || r->status != 204) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileWriteDurable)
    ->Threads(1)
    ->Threads(8)
    ->Threads(32)
    ->Threads(64)
    ->Threads(120)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
