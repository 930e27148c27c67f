ALTER TABLE order_items ADD COLUMN discount_cents INTEGER;

CREATE TABLE returns_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_id INTEGER NOT NULL REFERENCES orders(id),
    shift_id INTEGER NOT NULL REFERENCES shifts(id),
    cashier_id INTEGER NOT NULL REFERENCES users(id),
    total_refunded_cents INTEGER NOT NULL CHECK (total_refunded_cents >= 0),
    refund_method TEXT NOT NULL CHECK (refund_method IN ('CASH', 'CREDIT_CARD', 'INSTAPAY', 'WALLET', 'BANK_TRANSFER')),
    reason TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
INSERT INTO returns_new (id, order_id, shift_id, cashier_id, total_refunded_cents, refund_method, reason, created_at)
SELECT id, order_id, shift_id, cashier_id, total_refunded_cents, refund_method, reason, created_at FROM returns;
DROP TABLE returns;
ALTER TABLE returns_new RENAME TO returns;
CREATE INDEX idx_returns_order ON returns(order_id);
CREATE INDEX idx_returns_shift ON returns(shift_id);
