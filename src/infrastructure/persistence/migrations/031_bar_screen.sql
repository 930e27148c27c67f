ALTER TABLE orders ADD COLUMN prep_status TEXT NOT NULL DEFAULT 'NEW' CHECK (prep_status IN ('NEW', 'READY', 'SERVED'));
ALTER TABLE orders ADD COLUMN ready_at TEXT;
ALTER TABLE orders ADD COLUMN served_at TEXT;
CREATE INDEX idx_orders_prep_status ON orders(prep_status);
-- Orders from before the bar screen are long gone from the counter.
UPDATE orders SET prep_status = 'SERVED';
