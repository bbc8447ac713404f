/*
 * Keeps web shop accounts, mail links, social codes, tokens and an outbox of mails in one SQLite
 * database. Each operation takes the mutex, prepares a statement on the shared handle, binds its
 * values and steps it, so calls from several threads run one after another. The three account
 * look-ups share one private query, which takes the lock for them. Links, codes and tokens are
 * found by a digest the caller passes in. Expiry times are handed back without being judged, so
 * the caller must compare them with its clock.
 */
#include "sqlite_webshop_store.h"

#include "migrations.h"
#include "sqlite_db.h"

namespace kop::cloud {

// Migrations run before the constructor returns, so the tables are in place before a method
// prepares its first statement on them.
SqliteWebShopStore::SqliteWebShopStore(const std::filesystem::path& file) : db_(std::make_unique<SqliteDb>(file)) {
  applySqliteMigrations(*db_, "sqlite-webshop");
}

// Defined here because the header only declares SqliteDb, and unique_ptr needs the complete type
// to delete it.
SqliteWebShopStore::~SqliteWebShopStore() = default;

// `where` is pasted into the SQL text, so it must be a fixed string from this class. Values from
// callers go in through the parameters ?1 and ?2.
std::optional<WebShopAccount> SqliteWebShopStore::account(const char* where, const std::string& first,
                                                          const std::optional<std::string>& second) {
  const std::string sql = std::string("SELECT username, email, password_hash, confirmed FROM webshop_users ") + where;
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(), sql.c_str());
  q.bind(1, first);
  // A condition without ?2 has no second parameter to bind.
  if (second) q.bind(2, *second);
  if (!q.step()) return std::nullopt;
  return WebShopAccount{q.text(0), q.text(1), q.text(2), q.integer(3) != 0};
}

// The name may belong to one account and the e-mail to another. Then two rows match and one comes
// back, with no order set between them.
std::optional<WebShopAccount> SqliteWebShopStore::accountByNameOrEmail(const std::string& username,
                                                                       const std::string& email) {
  return account("WHERE username = ?1 OR email = ?2", username, email);
}

std::optional<WebShopAccount> SqliteWebShopStore::accountByName(const std::string& username) {
  return account("WHERE username = ?1", username);
}

std::optional<WebShopAccount> SqliteWebShopStore::accountByEmail(const std::string& email) {
  return account("WHERE email = ?1", email);
}

// The insert skips a row that breaks a uniqueness rule, and the change count tells the cases
// apart: 1 means added, 0 means ignored. The `confirmed` flag of the argument is not stored; the
// column takes its default.
bool SqliteWebShopStore::addAccount(const WebShopAccount& a, std::int64_t createdAt) {
  std::lock_guard lock(mutex_);
  SqliteStatement add(db_->handle(),
                      "INSERT OR IGNORE INTO webshop_users (username, email, password_hash, created_at)"
                      " VALUES (?1, ?2, ?3, ?4)");
  add.bind(1, a.username).bind(2, a.email).bind(3, a.passwordHash).bind(4, createdAt).step();
  // Read while the lock is held, so another thread's write cannot change the count first.
  return db_->changes() == 1;
}

// A name without an account updates no row, and the caller is not told.
void SqliteWebShopStore::confirm(const std::string& username) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(), "UPDATE webshop_users SET confirmed = 1 WHERE username = ?1");
  q.bind(1, username).step();
}

void SqliteWebShopStore::setPassword(const std::string& username, const std::string& hash) {
  std::lock_guard lock(mutex_);
  SqliteStatement set(db_->handle(), "UPDATE webshop_users SET password_hash = ?1 WHERE username = ?2");
  set.bind(1, hash).bind(2, username).step();
  // Tokens deleted here are no longer found by token(), so sign-ins made before the change end
  // with it. The provider condition leaves the user's other tokens in place.
  SqliteStatement revoke(db_->handle(), "DELETE FROM webshop_tokens WHERE username = ?1 AND provider = ''");
  revoke.bind(1, username).step();
}

void SqliteWebShopStore::addLink(const std::string& digest, const std::string& kind, const WebShopLink& link) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "INSERT INTO webshop_links (digest, kind, username, expires_at) VALUES (?1, ?2, ?3, ?4)");
  q.bind(1, digest).bind(2, kind).bind(3, link.username).bind(4, link.expiresAt).step();
}

// Both statements yield the same two columns, so one reading path serves them. With `consume` the
// row is read and deleted in a single statement, so a link can be taken once. The kind must match
// too: a digest stored under one kind is not found under another.
std::optional<WebShopLink> SqliteWebShopStore::link(const std::string& digest, const std::string& kind, bool consume) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    consume ? "DELETE FROM webshop_links WHERE digest = ?1 AND kind = ?2 RETURNING username, expires_at"
                            : "SELECT username, expires_at FROM webshop_links WHERE digest = ?1 AND kind = ?2");
  q.bind(1, digest).bind(2, kind);
  if (!q.step()) return std::nullopt;
  WebShopLink out{q.text(0), q.integer(1)};
  // Runs the statement to its end so that the delete is finished. The values were read before
  // this, because another step leaves the row.
  while (q.step()) {
  }
  return out;
}

void SqliteWebShopStore::addCode(const std::string& digest, const WebShopCode& code) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "INSERT INTO webshop_codes (digest, provider, email, redirect_uri, expires_at)"
                    " VALUES (?1, ?2, ?3, ?4, ?5)");
  q.bind(1, digest).bind(2, code.provider).bind(3, code.email).bind(4, code.redirectUri);
  q.bind(5, code.expiresAt).step();
}

// Deletes the code as it reads it, so a second call with the same digest finds nothing. An expired
// code is used up and returned as well.
std::optional<WebShopCode> SqliteWebShopStore::takeCode(const std::string& digest) {
  std::lock_guard lock(mutex_);
  SqliteStatement take(
      db_->handle(), "DELETE FROM webshop_codes WHERE digest = ?1 RETURNING provider, email, redirect_uri, expires_at");
  take.bind(1, digest);
  if (!take.step()) return std::nullopt;
  WebShopCode out{take.text(0), take.text(1), take.text(2), take.integer(3)};
  while (take.step()) {
  }
  return out;
}

void SqliteWebShopStore::addToken(const std::string& digest, const WebShopIdentity& who, std::int64_t expiresAt,
                                  std::int64_t now) {
  std::lock_guard lock(mutex_);
  // Each new token first clears out the expired ones, which keeps the table from growing without
  // end. With `now` at 1000, a token expiring at 1000 goes and one expiring at 1001 stays.
  SqliteStatement purge(db_->handle(), "DELETE FROM webshop_tokens WHERE expires_at <= ?1");
  purge.bind(1, now).step();
  SqliteStatement q(
      db_->handle(),
      "INSERT INTO webshop_tokens (digest, username, email, provider, expires_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  q.bind(1, digest).bind(2, who.username).bind(3, who.email).bind(4, who.provider).bind(5, expiresAt).step();
}

// Reading leaves the row in place, so a token can be looked up many times. It may be past its
// expiry if no addToken() call has purged it yet.
std::optional<std::pair<WebShopIdentity, std::int64_t>> SqliteWebShopStore::token(const std::string& digest) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "SELECT username, email, provider, expires_at FROM webshop_tokens WHERE digest = ?1");
  q.bind(1, digest);
  if (!q.step()) return std::nullopt;
  return std::make_pair(WebShopIdentity{q.text(0), q.text(1), q.text(2)}, q.integer(3));
}

// The id is left to the database, and latestMails() sorts by it.
void SqliteWebShopStore::addMail(const MailMessage& m) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "INSERT INTO outbox (recipient, subject, body, link, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  q.bind(1, m.recipient).bind(2, m.subject).bind(3, m.body).bind(4, m.link).bind(5, m.createdAt).step();
}

// Newest first by id instead of by time, so mails created in the same second still have a fixed
// order. A limit of 0 gives an empty list.
std::vector<MailMessage> SqliteWebShopStore::latestMails(std::size_t limit) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "SELECT id, recipient, subject, body, link, created_at FROM outbox ORDER BY id DESC LIMIT ?1");
  q.bind(1, static_cast<std::int64_t>(limit));
  std::vector<MailMessage> out;
  while (q.step()) out.push_back({q.integer(0), q.text(1), q.text(2), q.text(3), q.text(4), q.integer(5)});
  return out;
}

}  // namespace kop::cloud
