// The profile store alone, without HTTP: durable single-key writes through group commit,
// to tell the storage ceiling apart from the cost of the HTTP layer.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "cloud/sqlite_profile_store.h"

namespace {

std::atomic<int> gWriters{0};

kop::cloud::SqliteProfileStore& store() {
  static const auto dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("kop_store_bench_" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
  }();
  static kop::cloud::SqliteProfileStore s(dir / "profiles.db");
  return s;
}

void BM_StoreWriteDurable(benchmark::State& state) {
  auto& s = store();
  const std::string account = "acct" + std::to_string(gWriters++);
  const std::string key = "Coin";
  int value = 0;
  for (auto _ : state) {
    if (!s.writeKey(account, key, ++value)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreWriteDurable)->Threads(1)->Threads(32)->Threads(64)->UseRealTime()->MinTime(1.0);

}  // namespace
