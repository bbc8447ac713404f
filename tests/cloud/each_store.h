#pragma once
// Runs a cloud fixture's cases once on the SQLite files and once on a PostgreSQL server of the test's own
// (`cloudDb`): `using XOnEachStore = OnEachStore<XTest>;`, `TEST_P(XOnEachStore, ...)` and
// `KOP_ON_EACH_STORE(XOnEachStore)`.
#include <memory>
#include <ostream>

#include "cloud_fixture.h"
#include "support/database_servers.h"

namespace kop::cloud::test {

enum class Store { Sqlite, Postgres };
inline void PrintTo(Store s, std::ostream* os) { *os << (s == Store::Sqlite ? "SQLite" : "PostgreSQL"); }

template <class Fixture>
class OnEachStore : public Fixture, public ::testing::WithParamInterface<Store> {
 protected:
  void SetUp() override {
    if (GetParam() == Store::Postgres) {
      postgres_ = std::make_unique<kop::test::PostgresInstance>();
      if (!postgres_->installed()) GTEST_SKIP() << postgres_->skipReason();
      ASSERT_TRUE(postgres_->available()) << postgres_->skipReason();
      this->cloudDb_ = postgres_->url();
    }
    Fixture::SetUp();
  }
  void TearDown() override {
    Fixture::TearDown();
    postgres_.reset();  // after the server, which holds connections to it
  }

  std::unique_ptr<kop::test::PostgresInstance> postgres_;
};

#define KOP_ON_EACH_STORE(suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(Stores, suite, ::testing::Values(Store::Sqlite, Store::Postgres),       \
                           [](const ::testing::TestParamInfo<Store>& i) {                          \
                             return std::string(i.param == Store::Sqlite ? "Sqlite" : "Postgres"); \
                           })

}  // namespace kop::cloud::test
