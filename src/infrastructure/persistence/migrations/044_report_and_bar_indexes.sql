-- The profit report reads a period's completed orders, their lines and what each consumed. The
-- period is compared on the instant (datetime(), as both stored time forms need), so an index
-- on that expression finds a month without reading the year, and the line and consumption
-- indexes carry the columns the report sums, so neither query visits its table. They replace
-- the indexes that are their prefix and keep the row id next, so that the lines and movements
-- of one order still come in the order they were written to every query that lists them.
CREATE INDEX idx_orders_status_instant ON orders(order_status, datetime(created_at));
CREATE INDEX idx_order_items_order_lines ON order_items(order_id, id, product_id, quantity, line_total_cents);
DROP INDEX idx_order_items_order;
CREATE INDEX idx_rm_movements_ref_lines ON raw_material_movements(reference_type, reference_id, id, movement_type, product_id, total_cost_cents);
DROP INDEX idx_rm_movements_ref;
-- The bar queue takes the open orders of the last twelve hours: a café that never used the
-- bar screen leaves every old order 'NEW', and the status alone then walks all of them.
CREATE INDEX idx_orders_prep_instant ON orders(prep_status, julianday(created_at));
DROP INDEX idx_orders_prep_status;
