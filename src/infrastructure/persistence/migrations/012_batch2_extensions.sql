ALTER TABLE orders ADD COLUMN client_request_hash TEXT;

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
CREATE UNIQUE INDEX IF NOT EXISTS idx_shifts_cashier_open ON shifts(cashier_id) WHERE status = 'OPEN';

UPDATE sequences
SET current_value = MAX(1000, (
        SELECT COALESCE(MAX(CAST(substr(order_number, 5) AS INTEGER)), 1000)
        FROM orders
        WHERE order_number GLOB 'ORD-[0-9]*'
          AND length(order_number) <= 11
          AND substr(order_number, 5) NOT GLOB '*[^0-9]*'))
WHERE name = 'order_number';
