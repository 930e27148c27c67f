-- The profit report sums what each sale consumed, per order and product. An index of the sale
-- consumption alone, in product order within each order, lets SQLite hand over one sum per
-- product of an order as it walks the orders, instead of every movement row; the type columns
-- ride along so the query never visits the table.
CREATE INDEX idx_rm_movements_sale_cost ON raw_material_movements(reference_id, product_id, total_cost_cents, reference_type, movement_type) WHERE reference_type = 'ORDER' AND movement_type = 'SALE_CONSUMPTION' AND product_id IS NOT NULL;
