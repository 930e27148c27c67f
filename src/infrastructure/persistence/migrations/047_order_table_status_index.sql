-- The table reads ask for a table's open orders; an index on the table alone walks every order
-- the table ever had.
CREATE INDEX idx_orders_table_status ON orders(table_id, order_status);
