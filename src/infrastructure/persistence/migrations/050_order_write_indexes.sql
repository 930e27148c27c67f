-- Every order and every sale writes each index of the orders table, and each index is one more
-- page in the commit's write. These four are the first column of a longer index that serves
-- every query they served: the status of the status and type index, the table of the table and
-- status index, the shift of the shift and number index; the type alone is read nowhere without
-- the status beside it.
DROP INDEX idx_orders_status;
DROP INDEX idx_orders_table;
DROP INDEX idx_orders_shift;
DROP INDEX idx_orders_type;
-- The report's rows are those of finished orders only: an order taken at a table or online waits
-- open, outside this index, until it is finished, so taking it does not write the widest index
-- of the table. The condition is spelled as a chain of equalities, so that a query asking for
-- one of these statuses, or for them all in the same words, may read the index.
CREATE INDEX idx_orders_finished_rows ON orders(order_status, datetime(created_at), id, created_at, order_channel, payment_method, cashier_id, subtotal_cents, discount_cents, total_cents) WHERE order_status = 'COMPLETED' OR order_status = 'CANCELLED' OR order_status = 'REJECTED';
DROP INDEX idx_orders_report_rows;
