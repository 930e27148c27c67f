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
    payment_status TEXT NOT NULL DEFAULT 'PAID' CHECK (payment_status IN ('PENDING', 'SUBMITTED', 'VERIFICATION_REQUIRED', 'VERIFIED', 'PAID', 'FAILED', 'REFUNDED', 'PARTIALLY_REFUNDED')),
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
                        customer_name, customer_phone, delivery_address, customer_notes, rejection_reason,
                        source, external_online_id, status, created_at, updated_at)
SELECT id, order_number, shift_id, cashier_id, table_id, order_type, order_channel, order_status,
       subtotal_cents, discount_cents, total_cents, payment_method, payment_status,
       customer_name, customer_phone, delivery_address, customer_notes, rejection_reason,
       source, external_online_id, status, created_at, updated_at
FROM orders;
DROP TABLE orders;
ALTER TABLE orders_new RENAME TO orders;
CREATE INDEX idx_orders_created ON orders(created_at);
CREATE INDEX idx_orders_shift ON orders(shift_id);
CREATE INDEX idx_orders_status ON orders(order_status);
CREATE INDEX idx_orders_table ON orders(table_id);
CREATE INDEX idx_orders_type ON orders(order_type);
