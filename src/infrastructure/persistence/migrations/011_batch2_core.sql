ALTER TABLE orders ADD COLUMN client_request_id TEXT;
CREATE UNIQUE INDEX idx_orders_client_request_id ON orders(client_request_id) WHERE client_request_id IS NOT NULL;

-- The one-open-shift index cannot be built over duplicates: keep each cashier's newest open
-- shift and close the others, leaving an audit row for every shift closed this way.
UPDATE shifts SET status = 'CLOSED', closed_at = datetime('now')
WHERE status = 'OPEN'
  AND id NOT IN (SELECT MAX(id) FROM shifts WHERE status = 'OPEN' GROUP BY cashier_id);
INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at)
SELECT s.cashier_id, 'SHIFT_AUTO_CLOSED_BY_MIGRATION', 'shift', CAST(s.id AS TEXT),
       '{"reason":"Duplicate OPEN shift auto-closed by migration"}', datetime('now')
FROM shifts s
WHERE s.status = 'CLOSED' AND s.closed_at IS NOT NULL
  AND s.expected_cash_cents IS NULL AND s.closing_cash_actual_cents IS NULL
  AND NOT EXISTS (SELECT 1 FROM audit_logs a
                  WHERE a.action = 'SHIFT_AUTO_CLOSED_BY_MIGRATION' AND a.entity = 'shift'
                    AND a.entity_id = CAST(s.id AS TEXT));
CREATE UNIQUE INDEX idx_shifts_cashier_open ON shifts(cashier_id) WHERE status = 'OPEN';

CREATE TABLE sequences (
    name TEXT PRIMARY KEY,
    current_value INTEGER NOT NULL,
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
INSERT OR IGNORE INTO sequences (name, current_value) VALUES ('order_number', 1000);
-- Numbers drawn from the sequence must not collide with the short numbers already issued.
UPDATE sequences
SET current_value = MAX(current_value, (
        SELECT COALESCE(MAX(CAST(substr(order_number, 5) AS INTEGER)), 1000)
        FROM orders
        WHERE order_number GLOB 'ORD-[0-9]*'
          AND length(order_number) <= 11
          AND substr(order_number, 5) NOT GLOB '*[^0-9]*'))
WHERE name = 'order_number';
