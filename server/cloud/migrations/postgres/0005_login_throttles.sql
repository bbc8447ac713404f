-- The sign-in back-off's counts per account and client address, shared by every cloud process.
CREATE TABLE IF NOT EXISTS login_throttles (
  key TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  last_failure BIGINT NOT NULL,
  blocked_until BIGINT NOT NULL
);
