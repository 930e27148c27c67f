-- The inbox lists the open orders by the instant they were taken. Kept in that order for the
-- open orders alone, the list reads them straight from this index: no list of the four open
-- statuses built and looked up for each call, no sorting of the rows read, and the index stays
-- as small as the orders still open.
CREATE INDEX idx_orders_open_instant ON orders(julianday(created_at))
    WHERE order_status IN ('PENDING', 'ACCEPTED', 'PREPARING', 'READY');
