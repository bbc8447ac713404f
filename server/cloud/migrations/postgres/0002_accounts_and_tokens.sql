-- Cloud accounts and the digests of their tokens, shared by every cloud process on this database.
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '',
  social_provider TEXT NOT NULL DEFAULT '',
  created_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS tokens (
  digest TEXT PRIMARY KEY,
  kind INTEGER NOT NULL,
  user_id TEXT NOT NULL,
  session TEXT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS tokens_by_session ON tokens (session);
CREATE INDEX IF NOT EXISTS tokens_by_expiry ON tokens (expires_at);
