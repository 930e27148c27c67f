ALTER TABLE order_items ADD COLUMN note TEXT;
ALTER TABLE order_items ADD COLUMN gift_promotion_id INTEGER;

CREATE TABLE promotions_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('PERCENT', 'AMOUNT', 'COMBO', 'GIFT')),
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
    stacks INTEGER NOT NULL DEFAULT 0 CHECK (stacks IN (0, 1)),
    created_by INTEGER REFERENCES users(id),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
INSERT INTO promotions_new (id, name, kind, percent, amount_cents, combo_price_cents, coupon_code, category_id, days,
                            start_time, end_time, valid_from, valid_to, min_subtotal_cents, is_active,
                            created_by, created_at, updated_at)
SELECT id, name, kind, percent, amount_cents, combo_price_cents, coupon_code, category_id, days,
       start_time, end_time, valid_from, valid_to, min_subtotal_cents, is_active,
       created_by, created_at, updated_at
FROM promotions;
DROP TABLE promotions;
ALTER TABLE promotions_new RENAME TO promotions;

ALTER TABLE promotion_items ADD COLUMN role TEXT NOT NULL DEFAULT 'ITEM' CHECK (role IN ('ITEM', 'TRIGGER', 'GIFT'));
