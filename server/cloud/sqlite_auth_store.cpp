/*
 * Keeps accounts and their session tokens in SQLite, reached through one connection that each
 * method uses while holding the same mutex. Accounts are looked up by e-mail or id. A session is
 * two token rows, one access and one refresh, tied together by a session value; addSession writes
 * the pair, takeRefreshToken consumes the refresh row and endSession deletes what is left of both.
 * Tokens are stored and looked up by digest.
 */
#include "sqlite_auth_store.h"

#include "migrations.h"
#include "sqlite_db.h"

namespace kop::cloud {
namespace {

// These numbers are stored in tokens.kind, so renumbering them would make rows already on disk
// match the wrong lookup.
enum TokenKind : std::int64_t { kAccess = 1, kRefresh = 2 };

}  // namespace

SqliteAuthStore::SqliteAuthStore(const std::filesystem::path& file) : db_(std::make_unique<SqliteDb>(file)) {
  applySqliteMigrations(*db_, "sqlite-auth");
}

SqliteAuthStore::~SqliteAuthStore() = default;

std::optional<StoredAccount> SqliteAuthStore::accountByEmail(const std::string& email) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "SELECT id, email, password_hash, display_name, social_provider FROM users WHERE email = ?1");
  q.bind(1, email);
  if (!q.step()) return std::nullopt;
  // The nested user takes id, email and display name, hence columns 0, 1 and 3 before 2 and 4.
  return StoredAccount{{q.text(0), q.text(1), q.text(3)}, q.text(2), q.text(4)};
}

std::optional<AuthUser> SqliteAuthStore::accountById(const std::string& id) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(), "SELECT email, display_name FROM users WHERE id = ?1");
  if (!q.bind(1, id).step()) return std::nullopt;
  return AuthUser{id, q.text(0), q.text(1)};
}

// Returns false when a constraint makes OR IGNORE skip the row, for example a duplicate key:
// changes() is then 0. The lock spans both calls because the count belongs to the connection.
bool SqliteAuthStore::addAccount(const StoredAccount& a, std::int64_t createdAt) {
  std::lock_guard lock(mutex_);
  SqliteStatement add(db_->handle(),
                      "INSERT OR IGNORE INTO users (id, email, password_hash, social_provider, created_at)"
                      " VALUES (?1, ?2, ?3, ?4, ?5)");
  add.bind(1, a.user.id).bind(2, a.user.email).bind(3, a.passwordHash).bind(4, a.socialProvider).bind(5, createdAt);
  add.step();
  return db_->changes() == 1;
}

void SqliteAuthStore::setPasswordHash(const std::string& id, const std::string& hash) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(), "UPDATE users SET password_hash = ?1 WHERE id = ?2");
  q.bind(1, hash).bind(2, id).step();
}

void SqliteAuthStore::setDisplayName(const std::string& id, const std::string& displayName) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(), "UPDATE users SET display_name = ?1 WHERE id = ?2");
  q.bind(1, displayName).bind(2, id).step();
}

void SqliteAuthStore::addSession(const SessionTokens& t, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // Expired rows of every user go here, at each new session. The bound is inclusive: a token with
  // expires_at 1000 is deleted when now is 1000.
  SqliteStatement purge(db_->handle(), "DELETE FROM tokens WHERE expires_at <= ?1");
  purge.bind(1, now).step();
  SqliteStatement add(db_->handle(),
                      "INSERT INTO tokens (digest, kind, user_id, session, expires_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  add.bind(1, t.accessDigest).bind(2, std::int64_t{kAccess}).bind(3, t.userId);
  add.bind(4, t.session).bind(5, t.accessExpiresAt).step();
  // reset() also clears the bindings, so all five values must be bound again for the refresh row.
  add.reset();
  add.bind(1, t.refreshDigest).bind(2, std::int64_t{kRefresh}).bind(3, t.userId);
  add.bind(4, t.session).bind(5, t.refreshExpiresAt).step();
}

// Expiry is not compared here; the stored time is returned with the token. The kind test keeps a
// refresh digest from matching.
std::optional<StoredToken> SqliteAuthStore::accessToken(const std::string& digest) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "SELECT t.expires_at, u.id, u.email, u.display_name, t.session FROM tokens t"
                    " JOIN users u ON u.id = t.user_id WHERE t.digest = ?1 AND t.kind = ?2");
  q.bind(1, digest).bind(2, std::int64_t{kAccess});
  if (!q.step()) return std::nullopt;
  return StoredToken{{q.text(1), q.text(2), q.text(3)}, q.text(4), q.integer(0)};
}

// Finding and deleting are one statement, so a second call with the same digest gets nullopt. Only
// the user's id is filled in; e-mail and display name stay empty.
std::optional<StoredToken> SqliteAuthStore::takeRefreshToken(const std::string& digest) {
  std::lock_guard lock(mutex_);
  SqliteStatement take(db_->handle(),
                       "DELETE FROM tokens WHERE digest = ?1 AND kind = ?2 RETURNING user_id, session, expires_at");
  take.bind(1, digest).bind(2, std::int64_t{kRefresh});
  if (!take.step()) return std::nullopt;
  StoredToken t{{take.text(0), "", ""}, take.text(1), take.integer(2)};
  // Running to the end lets an error while finishing the delete throw before the token is handed
  // out.
  while (take.step()) {
  }
  return t;
}

void SqliteAuthStore::endSession(const std::string& session) {
  std::lock_guard lock(mutex_);
  SqliteStatement end(db_->handle(), "DELETE FROM tokens WHERE session = ?1");
  end.bind(1, session).step();
}

}  // namespace kop::cloud
