-- Spent store receipts: claimed before the credit, marked credited after it. IF NOT EXISTS: files made
-- before versioned migrations already hold this table and keep their rows.
CREATE TABLE IF NOT EXISTS used_receipts (
  receipt_id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  product_id TEXT NOT NULL,
  credited INTEGER NOT NULL DEFAULT 0,
  claimed_at INTEGER NOT NULL
) WITHOUT ROWID;
