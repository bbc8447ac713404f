-- The web shop's virtual currency: balances per web shop account (its e-mail) and currency SKU, and the
-- orders bought with it.
CREATE TABLE webshop_balances (
  account TEXT NOT NULL COLLATE NOCASE,
  currency_sku TEXT NOT NULL,
  amount INTEGER NOT NULL CHECK (amount >= 0),
  PRIMARY KEY (account, currency_sku)
);
CREATE TABLE webshop_orders (
  order_id INTEGER PRIMARY KEY AUTOINCREMENT,
  account TEXT NOT NULL COLLATE NOCASE,
  item_sku TEXT NOT NULL,
  price_sku TEXT NOT NULL,
  amount INTEGER NOT NULL,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
