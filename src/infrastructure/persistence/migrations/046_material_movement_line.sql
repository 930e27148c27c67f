-- A sale's raw-material rows name the order line that took them, so that a return of one line
-- gives back what that line took (its own options included) and not a share of the product's
-- whole take. Rows written before this carry no line and are shared per product as before.
ALTER TABLE raw_material_movements ADD COLUMN order_item_id INTEGER;
