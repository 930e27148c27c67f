-- The expected drawer cash sums one shift's rows of one kind or method on every cash outflow.
-- With the amount inside the index those sums read only the index entries of that kind, not
-- every row of the shift through the table; the new indexes begin with the columns of the ones
-- they replace, so every lookup those served is served still.
CREATE INDEX idx_cash_movements_shift_kind ON cash_drawer_movements(shift_id, movement_type, amount_cents);
DROP INDEX idx_cash_movements_shift;
CREATE INDEX idx_payments_shift_method ON payments(shift_id, payment_method, amount_cents);
DROP INDEX idx_payments_shift;
