-- Golden-box claim codes (digests only, bound to an account) and the claims sent with them. IF NOT
-- EXISTS: files made before versioned migrations already hold these tables and keep their rows.
CREATE TABLE IF NOT EXISTS claim_codes (
  digest TEXT PRIMARY KEY,
  account TEXT NOT NULL,
  email TEXT NOT NULL,
  issued_at INTEGER NOT NULL,
  spent_at INTEGER
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS golden_box_claims (
  id INTEGER PRIMARY KEY,
  digest TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL,
  platform TEXT NOT NULL,
  claimed_at INTEGER NOT NULL
);
