CREATE TABLE store_settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
INSERT OR IGNORE INTO store_settings (key, value) VALUES
    ('store_name', 'TALVIK Café'),
    ('store_phone', ''),
    ('store_address', ''),
    ('receipt_header', 'Welcome to TALVIK Café'),
    ('receipt_footer', 'Thank you for your visit!');

ALTER TABLE user_sessions ADD COLUMN is_revoked INTEGER NOT NULL DEFAULT 0 CHECK (is_revoked IN (0, 1));
ALTER TABLE user_sessions ADD COLUMN revoked_at TEXT;

-- Cash drops join the drawer movement types; the table is rebuilt with its rows and ids.
CREATE TABLE cash_drawer_movements_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    shift_id INTEGER NOT NULL REFERENCES shifts(id),
    movement_type TEXT NOT NULL CHECK (movement_type IN ('PAY_IN', 'PAY_OUT_EXPENSE', 'CASH_RETURN', 'CASH_DROP')),
    amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
    reason TEXT NOT NULL,
    authorized_by INTEGER NOT NULL REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
INSERT INTO cash_drawer_movements_new (id, shift_id, movement_type, amount_cents, reason, authorized_by, created_at)
SELECT id, shift_id, movement_type, amount_cents, reason, authorized_by, created_at FROM cash_drawer_movements;
DROP TABLE cash_drawer_movements;
ALTER TABLE cash_drawer_movements_new RENAME TO cash_drawer_movements;
CREATE INDEX idx_cash_movements_shift ON cash_drawer_movements(shift_id);
-- An expense paid from the drawer takes its cash out once, whatever retries happen.
CREATE UNIQUE INDEX idx_drawer_expense_unique ON cash_drawer_movements(reason) WHERE movement_type = 'PAY_OUT_EXPENSE' AND reason LIKE 'Expense #%';

CREATE TABLE expense_categories (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    name_normalized TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
INSERT OR IGNORE INTO expense_categories (name, name_normalized) VALUES
    ('مستلزمات وتشغيل', 'مستلزمات وتشغيل'),
    ('فواتير ومرافق', 'فواتير ومرافق'),
    ('صيانة وإصلاحات', 'صيانة واصلاحات'),
    ('ضيافة وإعاشة', 'ضيافة واعاشة'),
    ('رسوم وتراخيص', 'رسوم وتراخيص'),
    ('مصاريف أخرى', 'مصاريف اخرى');

CREATE TABLE operational_expenses (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    expense_number TEXT NOT NULL UNIQUE,
    category_id INTEGER NOT NULL REFERENCES expense_categories(id),
    amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
    payment_source TEXT NOT NULL CHECK (payment_source IN ('CASHIER_DRAWER', 'EXTERNAL_SAFE', 'BANK_TRANSFER')),
    shift_id INTEGER REFERENCES shifts(id),
    cashier_id INTEGER NOT NULL REFERENCES users(id),
    authorized_by INTEGER NOT NULL REFERENCES users(id),
    payee TEXT NOT NULL,
    description TEXT NOT NULL,
    receipt_reference TEXT,
    status TEXT NOT NULL DEFAULT 'COMMITTED' CHECK (status IN ('COMMITTED', 'CANCELLED')),
    cancelled_at TEXT,
    cancelled_by INTEGER REFERENCES users(id),
    cancellation_reason TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_expenses_date ON operational_expenses(created_at);
CREATE INDEX idx_expenses_shift ON operational_expenses(shift_id);
