-- The web shop login: accounts (user names unique without case), mail links, social codes, token digests
-- and the outbox, shared by every cloud process on this database.
CREATE TABLE IF NOT EXISTS webshop_users (
  username TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  confirmed BOOLEAN NOT NULL DEFAULT false,
  created_at BIGINT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS webshop_users_name ON webshop_users (lower(username));
CREATE TABLE IF NOT EXISTS webshop_links (
  digest TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  username TEXT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS webshop_codes (
  digest TEXT PRIMARY KEY,
  provider TEXT NOT NULL,
  email TEXT NOT NULL,
  redirect_uri TEXT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS webshop_tokens (
  digest TEXT PRIMARY KEY,
  username TEXT NOT NULL,
  email TEXT NOT NULL,
  provider TEXT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS webshop_tokens_by_user ON webshop_tokens (lower(username));
CREATE TABLE IF NOT EXISTS outbox (
  id BIGSERIAL PRIMARY KEY,
  recipient TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  link TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
