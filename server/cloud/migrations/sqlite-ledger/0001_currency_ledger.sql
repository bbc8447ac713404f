-- The append-only currency ledger; the triggers refuse any rewrite of a line. IF NOT EXISTS: files made
-- before versioned migrations already hold these and keep their rows.
CREATE TABLE IF NOT EXISTS currency_ledger (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account TEXT NOT NULL,
  key TEXT NOT NULL,
  old_value TEXT NOT NULL,
  new_value TEXT NOT NULL,
  at INTEGER NOT NULL,
  reason TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS currency_ledger_account ON currency_ledger (account, id);
CREATE TRIGGER IF NOT EXISTS currency_ledger_no_update BEFORE UPDATE ON currency_ledger
  BEGIN SELECT RAISE(ABORT, 'the ledger is append-only'); END;
CREATE TRIGGER IF NOT EXISTS currency_ledger_no_delete BEFORE DELETE ON currency_ledger
  BEGIN SELECT RAISE(ABORT, 'the ledger is append-only'); END;
