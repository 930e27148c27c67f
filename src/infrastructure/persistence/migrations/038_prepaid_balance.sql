CREATE TABLE customer_balance_ledger (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    delta_cents INTEGER NOT NULL CHECK (delta_cents <> 0),
    reason TEXT NOT NULL CHECK (reason IN ('TOPUP', 'BONUS', 'PAYMENT', 'REFUND', 'CASH_OUT', 'ADJUST')),
    order_id INTEGER REFERENCES orders(id),
    return_id INTEGER REFERENCES returns(id),
    shift_id INTEGER REFERENCES shifts(id),
    paid_method TEXT,
    paid_cents INTEGER NOT NULL DEFAULT 0 CHECK (paid_cents >= 0),
    note TEXT,
    created_by INTEGER REFERENCES users(id),
    created_at TEXT NOT NULL
);
CREATE INDEX idx_balance_ledger_customer ON customer_balance_ledger(customer_id);
CREATE INDEX idx_balance_ledger_order ON customer_balance_ledger(order_id);
CREATE INDEX idx_balance_ledger_shift ON customer_balance_ledger(shift_id);
-- 'BALANCE' joins the payment and refund methods by an edit of the stored table definitions
-- that the runner makes right after this batch.
