-- The profit report reads a period's completed orders by instant, and then what hangs on them by
-- ranges of order ids. With the stored time and the columns the report reads in the index, the
-- orders' walk never visits the table: SQLite 3.40 counts an index on datetime(created_at) as
-- covering only when it also holds created_at itself. The id comes right after the instant so
-- that the index still hands out the orders in instant and then id order. It replaces the index
-- on status and instant, its prefix.
CREATE INDEX idx_orders_report_rows ON orders(order_status, datetime(created_at), id, created_at, order_channel, payment_method, cashier_id, subtotal_cents, discount_cents, total_cents);
DROP INDEX idx_orders_status_instant;
-- The tenders of an order with their method and amount, in the order they were written, so that
-- reading them never visits the payments table. It replaces the index on the order alone.
CREATE INDEX idx_payments_order_tenders ON payments(order_id, id, payment_method, amount_cents);
DROP INDEX idx_payments_order;
-- What the sales consumed, by the order number that the text reference holds, so that the
-- consumption of a range of orders is one step through the index instead of a search per order.
-- Only references that are an order id's own decimal text are held: the report matches
-- movements to orders as CAST(o.id AS TEXT), and holding no other form spares it a text column
-- per movement. The report names these indexes: without statistics the planner would take the
-- indexes on the reference type instead, and sort. Led by the number, they serve nothing that
-- looks up one order's movements by its text reference. The raw-material one replaces the
-- sale-cost index, which kept the references in text order.
CREATE INDEX idx_rm_movements_sale_order ON raw_material_movements(CAST(reference_id AS INTEGER), product_id, total_cost_cents, reference_id, reference_type, movement_type) WHERE reference_type = 'ORDER' AND movement_type = 'SALE_CONSUMPTION' AND product_id IS NOT NULL AND reference_id = CAST(CAST(reference_id AS INTEGER) AS TEXT);
DROP INDEX idx_rm_movements_sale_cost;
CREATE INDEX idx_inv_movements_sale_order ON inventory_movements(CAST(reference_id AS INTEGER), product_id, quantity_delta, unit_cost_cents, reference_id, reference_type, movement_type) WHERE reference_type = 'ORDER' AND movement_type = 'SALE' AND reference_id = CAST(CAST(reference_id AS INTEGER) AS TEXT);
-- Waste, counts and returns to stock are summed over a period by instant. The type and date
-- index compares the stored text, which the two time forms break, so those sums read every row
-- of the type from the table, page by page among the movements of every sale. These hold the
-- few rows of those types alone, with what the sums read.
CREATE INDEX idx_rm_movements_losses ON raw_material_movements(movement_type, datetime(created_at), created_at, reference_type, quantity_delta_milli, total_cost_cents) WHERE movement_type = 'WASTE' OR movement_type = 'STOCKTAKE' OR movement_type = 'RETURN';
CREATE INDEX idx_inv_movements_losses ON inventory_movements(movement_type, datetime(created_at), created_at, reference_type, quantity_delta, unit_cost_cents) WHERE movement_type = 'WASTE_SPOILED' OR movement_type = 'STOCKTAKE_ADJUSTMENT' OR movement_type = 'RETURN';
