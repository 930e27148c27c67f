-- The inbox's pending counters filter on both the order status and the order type; with a year
-- of orders the type index alone walks every dine-in order ever taken. Open orders are few, so
-- the status comes first.
CREATE INDEX idx_orders_status_type ON orders(order_status, order_type);
