-- A return sums what earlier returns took back of each of its lines; without an index on the
-- line every returned line reads every return item ever written, so a return grew slower with
-- each return the till made.
CREATE INDEX idx_return_items_order_item ON return_items(order_item_id);
