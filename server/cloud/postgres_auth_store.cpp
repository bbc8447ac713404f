/*
 * Accounts and session tokens are kept in PostgreSQL, with each method running as one transaction
 * on a connection leased from the pool. Results are copied into a local variable outside the
 * lambda, because the connection goes back to the pool when the lambda ends. A write that throws
 * before its commit is rolled back, and the exception reaches the caller. Sessions are pairs of
 * token rows, found by digest and tied together by a session value.
 */
#include "postgres_auth_store.h"

#include <pqxx/pqxx>

#include "postgres_db.h"
#include "postgres_throttle_book.h"

namespace kop::cloud {
namespace {

// These numbers are stored in the kind column, so changing them would make existing rows
// unreadable as their own kind.
enum TokenKind : int { kAccess = 1, kRefresh = 2 };

}  // namespace

// One throttle book is made per store and handed out as a shared pointer; it uses the same pool.
PostgresAuthStore::PostgresAuthStore(PostgresPool& pool)
    : pool_(pool), throttles_(std::make_shared<PostgresThrottleBook>(pool)) {}

std::optional<StoredAccount> PostgresAuthStore::accountByEmail(const std::string& email) {
  std::optional<StoredAccount> out;
  pool_.run([&](pqxx::connection& c) {
    pqxx::read_transaction tx(c);
    auto rows = tx.exec_params(
        "SELECT id, email, password_hash, display_name, social_provider FROM users WHERE email = $1", email);
    // Columns are read by position, so the order in the SELECT matters: the display name is column
    // 3 but belongs to the user part, ahead of the password hash in column 2.
    if (!rows.empty())
      out = StoredAccount{{rows[0][0].as<std::string>(), rows[0][1].as<std::string>(), rows[0][3].as<std::string>()},
                          rows[0][2].as<std::string>(),
                          rows[0][4].as<std::string>()};
  });
  return out;
}

std::optional<AuthUser> PostgresAuthStore::accountById(const std::string& id) {
  std::optional<AuthUser> out;
  pool_.run([&](pqxx::connection& c) {
    pqxx::read_transaction tx(c);
    auto rows = tx.exec_params("SELECT email, display_name FROM users WHERE id = $1", id);
    // The id is taken from the argument, which the WHERE clause has already matched.
    if (!rows.empty()) out = AuthUser{id, rows[0][0].as<std::string>(), rows[0][1].as<std::string>()};
  });
  return out;
}

bool PostgresAuthStore::addAccount(const StoredAccount& a, std::int64_t createdAt) {
  bool added = false;
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // ON CONFLICT DO NOTHING: of two processes registering one address at once, the loser learns it here.
    auto r = tx.exec_params(
        "INSERT INTO users (id, email, password_hash, social_provider, created_at) VALUES ($1, $2, $3, $4, $5)"
        " ON CONFLICT DO NOTHING",
        a.user.id, a.user.email, a.passwordHash, a.socialProvider, createdAt);
    // A skipped insert affects no rows and gives false. No conflict target is named, so a clash on
    // any unique column counts, the id as well as the email.
    added = r.affected_rows() == 1;
    tx.commit();
  });
  return added;
}

void PostgresAuthStore::setPasswordHash(const std::string& id, const std::string& hash) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    tx.exec_params("UPDATE users SET password_hash = $1 WHERE id = $2", hash, id);
    tx.commit();
  });
}

void PostgresAuthStore::setDisplayName(const std::string& id, const std::string& displayName) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    tx.exec_params("UPDATE users SET display_name = $1 WHERE id = $2", displayName, id);
    tx.commit();
  });
}

void PostgresAuthStore::addSession(const SessionTokens& t, std::int64_t now) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // Each new session also clears out expired tokens of every user. A token whose expiry equals
    // now counts as expired.
    tx.exec_params("DELETE FROM tokens WHERE expires_at <= $1", now);
    const char* add = "INSERT INTO tokens (digest, kind, user_id, session, expires_at) VALUES ($1, $2, $3, $4, $5)";
    // Both rows carry the same session value, which lets endSession remove them together. They
    // share one transaction, so an access token is never stored without its refresh token.
    tx.exec_params(add, t.accessDigest, int{kAccess}, t.userId, t.session, t.accessExpiresAt);
    tx.exec_params(add, t.refreshDigest, int{kRefresh}, t.userId, t.session, t.refreshExpiresAt);
    tx.commit();
  });
}

// Expiry is returned but not tested here, so an expired token that has not yet been cleared is
// still found and the caller must compare the time. Filtering on kind keeps a refresh token from
// passing as an access token.
std::optional<StoredToken> PostgresAuthStore::accessToken(const std::string& digest) {
  std::optional<StoredToken> out;
  pool_.run([&](pqxx::connection& c) {
    pqxx::read_transaction tx(c);
    auto rows = tx.exec_params(
        "SELECT t.expires_at, u.id, u.email, u.display_name, t.session FROM tokens t"
        " JOIN users u ON u.id = t.user_id WHERE t.digest = $1 AND t.kind = $2",
        digest, int{kAccess});
    if (!rows.empty())
      out = StoredToken{{rows[0][1].as<std::string>(), rows[0][2].as<std::string>(), rows[0][3].as<std::string>()},
                        rows[0][4].as<std::string>(),
                        rows[0][0].as<std::int64_t>()};
  });
  return out;
}

std::optional<StoredToken> PostgresAuthStore::takeRefreshToken(const std::string& digest) {
  std::optional<StoredToken> out;
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // Deleting and reading in one statement makes the token single-use: of two callers presenting
    // the same digest, only one gets the row back.
    auto rows =
        tx.exec_params("DELETE FROM tokens WHERE digest = $1 AND kind = $2 RETURNING user_id, session, expires_at",
                       digest, int{kRefresh});
    tx.commit();
    // The result holds its own data and stays readable after the commit. Only the user id is
    // filled in, with email and display name left empty; a caller that needs them can use
    // accountById.
    if (!rows.empty())
      out = StoredToken{
          {rows[0][0].as<std::string>(), "", ""}, rows[0][1].as<std::string>(), rows[0][2].as<std::int64_t>()};
  });
  return out;
}

void PostgresAuthStore::endSession(const std::string& session) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // This removes whatever tokens the session still has; an unknown session matches no rows and
    // is no error.
    tx.exec_params("DELETE FROM tokens WHERE session = $1", session);
    tx.commit();
  });
}

}  // namespace kop::cloud
