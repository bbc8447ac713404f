-- One row per account and key; the value is the key's JSON text. IF NOT EXISTS: databases made before
-- versioned migrations already hold this table and keep their rows.
CREATE TABLE IF NOT EXISTS profile_values (
  account TEXT NOT NULL,
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (account, key)
) WITHOUT ROWID;
