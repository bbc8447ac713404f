-- Spent store receipts, golden-box claim codes and claims, and the append-only currency ledger: one copy
-- for every cloud process, so a receipt or a code is used once across them all.
CREATE TABLE IF NOT EXISTS used_receipts (
  receipt_id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  product_id TEXT NOT NULL,
  credited BOOLEAN NOT NULL DEFAULT false,
  claimed_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS claim_codes (
  digest TEXT PRIMARY KEY,
  account TEXT NOT NULL,
  email TEXT NOT NULL,
  issued_at BIGINT NOT NULL,
  spent_at BIGINT
);
CREATE TABLE IF NOT EXISTS golden_box_claims (
  id BIGSERIAL PRIMARY KEY,
  digest TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL,
  platform TEXT NOT NULL,
  claimed_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS currency_ledger (
  id BIGSERIAL PRIMARY KEY,
  account TEXT NOT NULL,
  key TEXT NOT NULL,
  old_value JSONB NOT NULL,
  new_value JSONB NOT NULL,
  at BIGINT NOT NULL,
  reason TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS currency_ledger_account ON currency_ledger (account, id);
CREATE OR REPLACE FUNCTION currency_ledger_refuse_rewrite() RETURNS trigger AS $$
BEGIN
  RAISE EXCEPTION 'the ledger is append-only';
END;
$$ LANGUAGE plpgsql;
DROP TRIGGER IF EXISTS currency_ledger_no_rewrite ON currency_ledger;
CREATE TRIGGER currency_ledger_no_rewrite BEFORE UPDATE OR DELETE ON currency_ledger
  FOR EACH ROW EXECUTE FUNCTION currency_ledger_refuse_rewrite();
CREATE TRIGGER currency_ledger_no_truncate BEFORE TRUNCATE ON currency_ledger
  FOR EACH STATEMENT EXECUTE FUNCTION currency_ledger_refuse_rewrite();
