// Versioned schema files: what a database still needs, databases older than the files keeping their rows,
// several processes migrating one PostgreSQL database at once, and the PostgreSQL store's failures.
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include "cloud/ledger_sqlite_store.h"
#include "cloud/migrations.h"
#include "cloud/postgres_db.h"
#include "cloud/postgres_profile_store.h"
#include "cloud/receipts_store.h"
#include "cloud/sqlite_claims_store.h"
#include "cloud/sqlite_db.h"
#include "cloud/sqlite_profile_store.h"
#include "support/database_servers.h"

namespace kop::cloud {
namespace {

using nlohmann::json;

TEST(MigrationPlan, RunsWhatIsMissingInOrderAndRefusesAVersionItDoesNotKnow) {
  const std::vector<Migration> all = {{1, "0001_a.sql", "A"}, {2, "0002_b.sql", "B"}, {3, "0003_c.sql", "C"}};
  struct Case {
    std::set<int> applied;
    std::vector<int> pending;
  };
  const Case cases[] = {{{}, {1, 2, 3}}, {{1}, {2, 3}}, {{1, 2, 3}, {}}, {{1, 3}, {2}}};
  for (const auto& c : cases) {
    std::vector<int> got;
    for (const auto& m : pendingMigrations(all, c.applied)) got.push_back(m.version);
    EXPECT_EQ(got, c.pending);
  }
  EXPECT_THROW(pendingMigrations(all, {1, 2, 3, 4}), std::runtime_error);  // a newer server ran here
}

TEST(MigrationPlan, EveryFolderIsNumberedOnce) {
  for (const char* folder : {"sqlite-profiles", "sqlite-auth", "sqlite-webshop", "sqlite-ledger", "sqlite-receipts",
                             "sqlite-claims", "postgres"}) {
    auto files = migrationsOf(folder);
    ASSERT_FALSE(files.empty()) << folder;
    EXPECT_EQ(files.front().version, 1) << folder;
  }
}

TEST(SqliteMigrations, AProfileFileFromBeforeTheVersionsKeepsItsRecords) {
  auto dir = kop::test::freshTempFolder("migrate");
  const auto file = dir / "profiles.db";
  {
    // The table as the store made it before its schema was versioned.
    SqliteDb old(file);
    old.exec(
        "CREATE TABLE profile_values (account TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
        " PRIMARY KEY (account, key)) WITHOUT ROWID;"
        "INSERT INTO profile_values VALUES ('u1', 'Coin', '12'), ('u1', 'Username', '\"ROBBY\"')");
  }
  {
    SqliteProfileStore store(file);
    EXPECT_EQ(store.readRecord("u1"), json::parse(R"({"Coin":12,"Username":"ROBBY"})"));
    EXPECT_TRUE(store.writeKey("u1", "Coin", 13));
  }
  SqliteDb db(file);
  SqliteStatement q(db.handle(), "SELECT count(*) FROM schema_migrations");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.integer(0), static_cast<std::int64_t>(migrationsOf("sqlite-profiles").size()));
  EXPECT_EQ(applySqliteMigrations(db, "sqlite-profiles"), 0);  // opening again runs nothing twice
  std::filesystem::remove_all(dir);
}

TEST(SqliteMigrations, LedgerReceiptsAndClaimsFilesFromBeforeTheVersionsKeepTheirRows) {
  auto dir = kop::test::freshTempFolder("migrate_stores");
  struct Case {
    const char* folder;
    const char* oldSchema;  // the tables as the store made them before its schema was versioned, with a row
    std::function<void(const std::filesystem::path&)> check;
  };
  const Case cases[] = {
      {"sqlite-ledger",
       "CREATE TABLE currency_ledger (id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL, key TEXT NOT NULL,"
       " old_value TEXT NOT NULL, new_value TEXT NOT NULL, at INTEGER NOT NULL, reason TEXT NOT NULL);"
       "CREATE INDEX currency_ledger_account ON currency_ledger (account, id);"
       "CREATE TRIGGER currency_ledger_no_update BEFORE UPDATE ON currency_ledger"
       " BEGIN SELECT RAISE(ABORT, 'the ledger is append-only'); END;"
       "INSERT INTO currency_ledger (account, key, old_value, new_value, at, reason)"
       " VALUES ('u1', 'Coin', 'null', '300', 5, 'start')",
       [](const std::filesystem::path& file) {
         SqliteLedgerStore store(file);
         ASSERT_EQ(store.list("u1").size(), 1u);
         EXPECT_EQ(store.list("u1")[0].newValue, 300);
         SqliteDb db(file);
         EXPECT_THROW(db.exec("DELETE FROM currency_ledger"), std::exception) << "the file gained its delete guard";
       }},
      {"sqlite-receipts",
       "CREATE TABLE used_receipts (receipt_id TEXT PRIMARY KEY, account_id TEXT NOT NULL, product_id TEXT NOT NULL,"
       " credited INTEGER NOT NULL DEFAULT 0, claimed_at INTEGER NOT NULL) WITHOUT ROWID;"
       "INSERT INTO used_receipts VALUES ('r1', 'u1', 'p', 1, 5)",
       [](const std::filesystem::path& file) {
         SqliteReceiptsStore store(file);
         EXPECT_EQ(store.claim("r1", "u1", "p", 9), ReceiptClaim::CreditedToCaller);
         EXPECT_EQ(store.claim("r1", "u2", "p", 9), ReceiptClaim::HeldByOther);
       }},
      {"sqlite-claims",
       "CREATE TABLE claim_codes (digest TEXT PRIMARY KEY, account TEXT NOT NULL, email TEXT NOT NULL,"
       " issued_at INTEGER NOT NULL, spent_at INTEGER) WITHOUT ROWID;"
       "CREATE TABLE golden_box_claims (id INTEGER PRIMARY KEY, digest TEXT NOT NULL UNIQUE, email TEXT NOT NULL,"
       " platform TEXT NOT NULL, claimed_at INTEGER NOT NULL);"
       "INSERT INTO claim_codes VALUES ('d1', 'u1', 'a@b.c', 1, 2);"
       "INSERT INTO golden_box_claims (digest, email, platform, claimed_at) VALUES ('d1', 'a@b.c', 'Mobile', 2)",
       [](const std::filesystem::path& file) {
         SqliteClaimsStore store(file);
         EXPECT_EQ(store.claims().size(), 1u);
         EXPECT_EQ(store.claim("d1", {"a@b.c", "Mobile", 3}), ClaimOutcome::AlreadyClaimed);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const auto file = dir / (std::string(c.folder) + ".db");
    SqliteDb(file).exec(c.oldSchema);
    c.check(file);
    SqliteDb db(file);
    EXPECT_EQ(applySqliteMigrations(db, c.folder), 0) << "the store recorded its versions";
  }
  std::filesystem::remove_all(dir);
}

class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pg_.installed()) GTEST_SKIP() << pg_.skipReason();
    ASSERT_TRUE(pg_.available()) << pg_.skipReason();
  }
  int appliedCount() {
    int n = 0;
    pqxx::connection c(pg_.url());
    pqxx::nontransaction tx(c);
    n = tx.exec("SELECT count(*) FROM schema_migrations")[0][0].as<int>();
    return n;
  }
  kop::test::PostgresInstance pg_;
};

TEST_F(PostgresTest, ProcessesStartingTogetherApplyEachVersionOnce) {
  {
    // Rows written before the versions existed, as a hand-made table would hold them.
    pqxx::connection c(pg_.url());
    pqxx::work tx(c);
    tx.exec(
        "CREATE TABLE profile_values (account TEXT NOT NULL, key TEXT NOT NULL, value JSONB NOT NULL,"
        " updated_at TIMESTAMPTZ NOT NULL DEFAULT now(), PRIMARY KEY (account, key));"
        "INSERT INTO profile_values (account, key, value) VALUES ('u1', 'Coin', '5')");
    tx.commit();
  }
  std::atomic<int> ran{0};
  std::vector<std::thread> starts;
  for (int i = 0; i < 4; ++i)
    starts.emplace_back([&] {
      PostgresPool pool(pg_.url(), 1);
      ran += pool.migrate();
    });
  for (auto& t : starts) t.join();
  const int files = static_cast<int>(migrationsOf("postgres").size());
  EXPECT_EQ(ran.load(), files);
  EXPECT_EQ(appliedCount(), files);

  PostgresPool pool(pg_.url(), 2);
  EXPECT_EQ(pool.migrate(), 0);
  PostgresProfileStore store(pool);
  EXPECT_EQ(store.readRecord("u1"), json({{"Coin", 5}}));
}

TEST_F(PostgresTest, AWriteIsNotAcknowledgedOnceTheDatabaseIsGone) {
  PostgresPool pool(pg_.url(), 4);
  pool.migrate();
  PostgresProfileStore store(pool);
  ASSERT_TRUE(store.writeKey("u1", "Coin", 1));
  EXPECT_TRUE(pool.reachable());
  pg_.kill();
  EXPECT_FALSE(store.writeKey("u1", "Coin", 2));  // not acknowledged: nothing committed it
  EXPECT_THROW(store.readRecord("u1"), std::exception);
  EXPECT_FALSE(pool.reachable());
}

TEST(PostgresAddress, PasswordsNeverReachALog) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"postgresql://kop:hunter2@db.example:5432/kop", "postgresql://kop:***@db.example:5432/kop"},
      {"postgresql://kop@db.example/kop?password=hunter2", "postgresql://kop@db.example/kop"},
      {"postgres://db.example/kop", "postgres://db.example/kop"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactedDatabaseUrl(c.url), c.shown);
  EXPECT_TRUE(isPostgresUrl("postgresql://x/y"));
  EXPECT_FALSE(isPostgresUrl("sqlite:///tmp/x"));
}

}  // namespace
}  // namespace kop::cloud
