/*
 * Keeps the web shop's accounts, links, codes, tokens and outgoing mail in PostgreSQL, one
 * transaction per call. The account lookups share one private query, while links, codes and tokens
 * are found by a digest the caller supplies. Expiry times are handed back but not compared on
 * lookup, so the caller must check them. No method catches exceptions, so an empty result means no
 * matching row, not a database failure.
 */
#include "postgres_webshop_store.h"

#include <pqxx/pqxx>

#include "postgres_db.h"
#include "postgres_throttle_book.h"

namespace kop::cloud {
namespace {

// User names compare without case, as in the SQLite file (COLLATE NOCASE): lower() on both sides, and the
// unique index is on lower(username).
constexpr const char* kAccountColumns = "SELECT username, email, password_hash, confirmed FROM webshop_users ";

}  // namespace

// The throttle book works on the same pool and is held by a shared_ptr, so the pool must outlive
// any copy of that pointer as well as the store.
PostgresWebShopStore::PostgresWebShopStore(PostgresPool& pool)
    : pool_(pool), throttles_(std::make_shared<PostgresThrottleBook>(pool)) {}

// The where fragment becomes part of the SQL text, so it must be a constant; user input belongs in
// first and second, which are bound as $1 and $2. Pass second exactly when the fragment names $2,
// as PostgreSQL rejects a parameter count that does not match.
std::optional<WebShopAccount> PostgresWebShopStore::account(const char* where, const std::string& first,
                                                            const std::optional<std::string>& second) {
  std::optional<WebShopAccount> out;
  pool_.run([&](pqxx::connection& c) {
    pqxx::read_transaction tx(c);
    const std::string sql = std::string(kAccountColumns) + where + " LIMIT 1";
    auto rows = second ? tx.exec_params(sql, first, *second) : tx.exec_params(sql, first);
    if (!rows.empty())
      out = WebShopAccount{rows[0][0].as<std::string>(), rows[0][1].as<std::string>(), rows[0][2].as<std::string>(),
                           rows[0][3].as<bool>()};
  });
  return out;
}

// Two accounts can match at once, one by name and one by email, and LIMIT 1 keeps one of them in
// no set order. The answer shows that something matches, not which of the two did.
std::optional<WebShopAccount> PostgresWebShopStore::accountByNameOrEmail(const std::string& username,
                                                                         const std::string& email) {
  return account("WHERE lower(username) = lower($1) OR email = $2", username, email);
}

std::optional<WebShopAccount> PostgresWebShopStore::accountByName(const std::string& username) {
  return account("WHERE lower(username) = lower($1)", username);
}

std::optional<WebShopAccount> PostgresWebShopStore::accountByEmail(const std::string& email) {
  // Unlike the user name, the email is compared without lower(), just as the caller passes it.
  return account("WHERE email = $1", email);
}

bool PostgresWebShopStore::addAccount(const WebShopAccount& a, std::int64_t createdAt) {
  bool added = false;
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // With no conflict target, a clash on any unique index skips the insert instead of raising an
    // error; affected_rows is then 0 and the caller gets false. confirmed is not named, so the
    // column's default applies until confirm sets it.
    auto r = tx.exec_params(
        "INSERT INTO webshop_users (username, email, password_hash, created_at) VALUES ($1, $2, $3, $4)"
        " ON CONFLICT DO NOTHING",
        a.username, a.email, a.passwordHash, createdAt);
    added = r.affected_rows() == 1;
    tx.commit();
  });
  return added;
}

void PostgresWebShopStore::confirm(const std::string& username) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    tx.exec_params("UPDATE webshop_users SET confirmed = true WHERE lower(username) = lower($1)", username);
    tx.commit();
  });
}

void PostgresWebShopStore::setPassword(const std::string& username, const std::string& hash) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // The new hash and the removal of tokens commit together, so a token removed here does not
    // outlast the old password. The DELETE also filters on provider, so tokens with other provider
    // values stay.
    tx.exec_params("UPDATE webshop_users SET password_hash = $1 WHERE lower(username) = lower($2)", hash, username);
    tx.exec_params("DELETE FROM webshop_tokens WHERE lower(username) = lower($1) AND provider = ''", username);
    tx.commit();
  });
}

void PostgresWebShopStore::addLink(const std::string& digest, const std::string& kind, const WebShopLink& link) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    tx.exec_params("INSERT INTO webshop_links (digest, kind, username, expires_at) VALUES ($1, $2, $3, $4)", digest,
                   kind, link.username, link.expiresAt);
    tx.commit();
  });
}

std::optional<WebShopLink> PostgresWebShopStore::link(const std::string& digest, const std::string& kind,
                                                      bool consume) {
  std::optional<WebShopLink> out;
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // DELETE with RETURNING finds and removes in one statement, so of two requests consuming the
    // same link only one gets the row. If the kind differs, the link is neither returned nor
    // removed. An expired link is consumed like any other.
    auto rows = tx.exec_params(
        consume ? "DELETE FROM webshop_links WHERE digest = $1 AND kind = $2 RETURNING username, expires_at"
                : "SELECT username, expires_at FROM webshop_links WHERE digest = $1 AND kind = $2",
        digest, kind);
    tx.commit();
    if (!rows.empty()) out = WebShopLink{rows[0][0].as<std::string>(), rows[0][1].as<std::int64_t>()};
  });
  return out;
}

void PostgresWebShopStore::addCode(const std::string& digest, const WebShopCode& code) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    tx.exec_params(
        "INSERT INTO webshop_codes (digest, provider, email, redirect_uri, expires_at) VALUES ($1, $2, $3, $4, $5)",
        digest, code.provider, code.email, code.redirectUri, code.expiresAt);
    tx.commit();
  });
}

// Removes the code as it reads it, so a second call with the same digest gets nothing, even if the
// first caller then turns the code down.
std::optional<WebShopCode> PostgresWebShopStore::takeCode(const std::string& digest) {
  std::optional<WebShopCode> out;
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    auto rows = tx.exec_params(
        "DELETE FROM webshop_codes WHERE digest = $1 RETURNING provider, email, redirect_uri, expires_at", digest);
    tx.commit();
    if (!rows.empty())
      out = WebShopCode{rows[0][0].as<std::string>(), rows[0][1].as<std::string>(), rows[0][2].as<std::string>(),
                        rows[0][3].as<std::int64_t>()};
  });
  return out;
}

void PostgresWebShopStore::addToken(const std::string& digest, const WebShopIdentity& who, std::int64_t expiresAt,
                                    std::int64_t now) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // Clears expired tokens of all users whenever a new one is added; one that expires exactly at
    // now goes too.
    tx.exec_params("DELETE FROM webshop_tokens WHERE expires_at <= $1", now);
    tx.exec_params(
        "INSERT INTO webshop_tokens (digest, username, email, provider, expires_at) VALUES ($1, $2, $3, $4, $5)",
        digest, who.username, who.email, who.provider, expiresAt);
    tx.commit();
  });
}

std::optional<std::pair<WebShopIdentity, std::int64_t>> PostgresWebShopStore::token(const std::string& digest) {
  std::optional<std::pair<WebShopIdentity, std::int64_t>> out;
  pool_.run([&](pqxx::connection& c) {
    pqxx::read_transaction tx(c);
    // An expired token is still found until a later addToken removes it, so the returned expiry
    // has to be compared with the current time.
    auto rows =
        tx.exec_params("SELECT username, email, provider, expires_at FROM webshop_tokens WHERE digest = $1", digest);
    if (!rows.empty())
      out = std::make_pair(
          WebShopIdentity{rows[0][0].as<std::string>(), rows[0][1].as<std::string>(), rows[0][2].as<std::string>()},
          rows[0][3].as<std::int64_t>());
  });
  return out;
}

void PostgresWebShopStore::addMail(const MailMessage& m) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    tx.exec_params("INSERT INTO outbox (recipient, subject, body, link, created_at) VALUES ($1, $2, $3, $4, $5)",
                   m.recipient, m.subject, m.body, m.link, m.createdAt);
    tx.commit();
  });
}

std::vector<MailMessage> PostgresWebShopStore::latestMails(std::size_t limit) {
  std::vector<MailMessage> out;
  pool_.run([&](pqxx::connection& c) {
    pqxx::read_transaction tx(c);
    // Highest id first, and a limit of 0 gives an empty list. The cast matches the signed 64-bit
    // number that LIMIT takes.
    for (const auto& r :
         tx.exec_params("SELECT id, recipient, subject, body, link, created_at FROM outbox ORDER BY id DESC LIMIT $1",
                        static_cast<std::int64_t>(limit)))
      out.push_back({r[0].as<std::int64_t>(), r[1].as<std::string>(), r[2].as<std::string>(), r[3].as<std::string>(),
                     r[4].as<std::string>(), r[5].as<std::int64_t>()});
  });
  return out;
}

}  // namespace kop::cloud
