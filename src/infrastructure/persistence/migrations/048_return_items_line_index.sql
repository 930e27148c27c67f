-- A return sums what earlier returns took back of each of its lines, and what the sale's stamps
-- were; without an index on the line, and on the order in the stamps' ledger, every returned
-- line read every return item ever written and every return read the whole ledger, so a return
-- grew slower with each return and each stamp the till recorded.
CREATE INDEX idx_return_items_order_item ON return_items(order_item_id);
CREATE INDEX idx_loyalty_ledger_order ON loyalty_ledger(order_id);
