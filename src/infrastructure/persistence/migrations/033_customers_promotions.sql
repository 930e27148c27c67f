CREATE TABLE customers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    phone TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL DEFAULT '',
    notes TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE loyalty_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    enabled INTEGER NOT NULL DEFAULT 0 CHECK (enabled IN (0, 1)),
    reward_after INTEGER NOT NULL DEFAULT 9 CHECK (reward_after BETWEEN 2 AND 50),
    category_ids TEXT NOT NULL DEFAULT '[]',
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
INSERT OR IGNORE INTO loyalty_settings (id) VALUES (1);

CREATE TABLE loyalty_ledger (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    order_id INTEGER REFERENCES orders(id),
    delta INTEGER NOT NULL,
    reason TEXT NOT NULL CHECK (reason IN ('EARNED', 'REDEEMED', 'ADJUSTED')),
    created_by INTEGER REFERENCES users(id),
    created_at TEXT NOT NULL
);
CREATE INDEX idx_loyalty_ledger_customer ON loyalty_ledger(customer_id);

CREATE TABLE promotions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('PERCENT', 'AMOUNT', 'COMBO')),
    percent INTEGER CHECK (percent IS NULL OR percent BETWEEN 1 AND 100),
    amount_cents INTEGER CHECK (amount_cents IS NULL OR amount_cents > 0),
    combo_price_cents INTEGER CHECK (combo_price_cents IS NULL OR combo_price_cents >= 0),
    coupon_code TEXT UNIQUE,
    category_id INTEGER REFERENCES categories(id),
    days TEXT NOT NULL DEFAULT '',
    start_time TEXT,
    end_time TEXT,
    valid_from TEXT,
    valid_to TEXT,
    min_subtotal_cents INTEGER NOT NULL DEFAULT 0 CHECK (min_subtotal_cents >= 0),
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    created_by INTEGER REFERENCES users(id),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE promotion_items (
    promotion_id INTEGER NOT NULL REFERENCES promotions(id) ON DELETE CASCADE,
    product_id INTEGER NOT NULL REFERENCES products(id),
    quantity INTEGER NOT NULL DEFAULT 1 CHECK (quantity >= 1),
    PRIMARY KEY (promotion_id, product_id)
);

CREATE TABLE order_promotions (
    order_id INTEGER NOT NULL REFERENCES orders(id),
    promotion_id INTEGER NOT NULL REFERENCES promotions(id),
    name TEXT NOT NULL,
    discount_cents INTEGER NOT NULL,
    PRIMARY KEY (order_id, promotion_id)
);

ALTER TABLE orders ADD COLUMN customer_id INTEGER REFERENCES customers(id);
ALTER TABLE orders ADD COLUMN promo_discount_cents INTEGER NOT NULL DEFAULT 0;
ALTER TABLE orders ADD COLUMN loyalty_discount_cents INTEGER NOT NULL DEFAULT 0;
CREATE INDEX idx_orders_customer ON orders(customer_id, created_at);
