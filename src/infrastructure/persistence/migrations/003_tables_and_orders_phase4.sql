CREATE TABLE tables (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    table_number TEXT NOT NULL UNIQUE,
    display_label TEXT,
    is_active INTEGER NOT NULL DEFAULT 1,
    qr_token TEXT NOT NULL UNIQUE,
    status TEXT NOT NULL DEFAULT 'AVAILABLE' CHECK (status IN ('AVAILABLE', 'ORDERING', 'ACTIVE', 'PREPARING', 'READY')),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_tables_active ON tables(is_active);
CREATE INDEX idx_tables_qr ON tables(qr_token);

-- Orders of every channel share one table; earlier rows were all paid counter sales.
CREATE TABLE orders_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_number TEXT NOT NULL UNIQUE,
    shift_id INTEGER REFERENCES shifts(id),
    cashier_id INTEGER REFERENCES users(id),
    table_id INTEGER REFERENCES tables(id),
    order_type TEXT NOT NULL DEFAULT 'COUNTER' CHECK (order_type IN ('COUNTER', 'DINE_IN', 'PICKUP', 'DELIVERY')),
    order_channel TEXT NOT NULL DEFAULT 'COUNTER' CHECK (order_channel IN ('COUNTER', 'TABLE_QR', 'ONLINE')),
    order_status TEXT NOT NULL DEFAULT 'COMPLETED' CHECK (order_status IN ('PENDING', 'ACCEPTED', 'PREPARING', 'READY', 'COMPLETED', 'CANCELLED', 'REJECTED')),
    subtotal_cents INTEGER NOT NULL CHECK (subtotal_cents >= 0),
    discount_cents INTEGER NOT NULL DEFAULT 0 CHECK (discount_cents >= 0),
    total_cents INTEGER NOT NULL CHECK (total_cents >= 0),
    payment_method TEXT NOT NULL DEFAULT 'CASH' CHECK (payment_method IN ('CASH', 'CREDIT_CARD', 'BANK_TRANSFER', 'INSTAPAY', 'WALLET', 'ONLINE_PAID')),
    payment_status TEXT NOT NULL DEFAULT 'PAID' CHECK (payment_status IN ('PENDING', 'SUBMITTED', 'VERIFICATION_REQUIRED', 'VERIFIED', 'PAID', 'FAILED', 'REFUNDED')),
    customer_name TEXT,
    customer_phone TEXT,
    delivery_address TEXT,
    customer_notes TEXT,
    rejection_reason TEXT,
    source TEXT NOT NULL DEFAULT 'POS_COUNTER' CHECK (source IN ('POS_COUNTER', 'ONLINE_ORDER')),
    external_online_id TEXT UNIQUE,
    status TEXT NOT NULL DEFAULT 'PAID' CHECK (status IN ('PAID', 'REFUNDED', 'PARTIALLY_REFUNDED', 'PENDING')),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
INSERT INTO orders_new (id, order_number, shift_id, cashier_id, table_id, order_type, order_channel, order_status,
                        subtotal_cents, discount_cents, total_cents, payment_method, payment_status,
                        source, external_online_id, status, created_at, updated_at)
SELECT id, order_number, shift_id, cashier_id, NULL, 'COUNTER', 'COUNTER',
       CASE WHEN status IN ('PAID', 'REFUNDED', 'PARTIALLY_REFUNDED') THEN 'COMPLETED' ELSE 'PENDING' END,
       subtotal_cents, discount_cents, total_cents, 'CASH',
       CASE WHEN status = 'REFUNDED' THEN 'REFUNDED' ELSE 'PAID' END,
       source, external_online_id, status, created_at, created_at
FROM orders;
DROP TABLE orders;
ALTER TABLE orders_new RENAME TO orders;
CREATE INDEX idx_orders_created ON orders(created_at);
CREATE INDEX idx_orders_shift ON orders(shift_id);
CREATE INDEX idx_orders_status ON orders(order_status);
CREATE INDEX idx_orders_table ON orders(table_id);
CREATE INDEX idx_orders_type ON orders(order_type);

-- Online and table orders are paid outside a shift.
CREATE TABLE payments_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
    shift_id INTEGER REFERENCES shifts(id),
    payment_method TEXT NOT NULL CHECK (payment_method IN ('CASH', 'CREDIT_CARD', 'BANK_TRANSFER', 'INSTAPAY', 'WALLET', 'ONLINE_PAID')),
    amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
INSERT INTO payments_new (id, order_id, shift_id, payment_method, amount_cents, created_at)
SELECT id, order_id, shift_id, payment_method, amount_cents, created_at FROM payments;
DROP TABLE payments;
ALTER TABLE payments_new RENAME TO payments;
CREATE INDEX idx_payments_order ON payments(order_id);
CREATE INDEX idx_payments_shift ON payments(shift_id, payment_method);
