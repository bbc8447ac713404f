// Durable single-key profile writes on PostgreSQL (a server of the benchmark's own, fsync on), each
// thread one account, the pool as large as the thread count, beside the SQLite store's figure in
// store_write_bench.cpp.
#include <atomic>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "cloud/postgres_db.h"
#include "cloud/postgres_profile_store.h"
#include "support/database_servers.h"

namespace {

std::atomic<int> gWriters{0};

struct Postgres {
  kop::test::PostgresInstance server{true};
  std::unique_ptr<kop::cloud::PostgresPool> pool;
  std::unique_ptr<kop::cloud::PostgresProfileStore> store;
};

Postgres* postgres() {
  static Postgres* p = [] {
    auto* made = new Postgres;  // lives for the whole run: the server stops when the process ends
    if (!made->server.available()) return made;
    made->pool = std::make_unique<kop::cloud::PostgresPool>(made->server.url(), 64);
    made->pool->migrate();
    made->store = std::make_unique<kop::cloud::PostgresProfileStore>(*made->pool);
    return made;
  }();
  return p;
}

void BM_PostgresStoreWriteDurable(benchmark::State& state) {
  auto* pg = postgres();
  if (!pg->store) {
    state.SkipWithError(pg->server.skipReason().c_str());
    return;
  }
  const std::string account = "acct" + std::to_string(gWriters++);
  int value = 0;
  for (auto _ : state) {
    if (!pg->store->writeKey(account, "Coin", ++value)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostgresStoreWriteDurable)->Threads(1)->Threads(64)->UseRealTime()->MinTime(1.0);

}  // namespace
