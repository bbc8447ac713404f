-- The web shop's virtual currency: balances per web shop account (its e-mail, lower case) and currency SKU,
-- and the orders bought with it, shared by every cloud process on this database.
CREATE TABLE webshop_balances (
  account TEXT NOT NULL,
  currency_sku TEXT NOT NULL,
  amount BIGINT NOT NULL CHECK (amount >= 0),
  PRIMARY KEY (account, currency_sku)
);
CREATE TABLE webshop_orders (
  order_id BIGSERIAL PRIMARY KEY,
  account TEXT NOT NULL,
  item_sku TEXT NOT NULL,
  price_sku TEXT NOT NULL,
  amount BIGINT NOT NULL,
  status TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
