-- One row per account and key. jsonb lets an operator query records in place; the service reads the
-- value back as JSON either way.
CREATE TABLE IF NOT EXISTS profile_values (
  account TEXT NOT NULL,
  key TEXT NOT NULL,
  value JSONB NOT NULL,
  updated_at TIMESTAMPTZ NOT NULL DEFAULT now(),
  PRIMARY KEY (account, key)
);
