-- Events that had given up are tried again from the start.
UPDATE cloud_sync_outbox SET status = 'PENDING', retry_count = 0, next_attempt_at = NULL WHERE status = 'FAILED';

-- A recipe line of zero quantity still leaves a consumption row for the sale.
CREATE TABLE raw_material_movements_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    raw_material_id INTEGER NOT NULL REFERENCES raw_materials(id) ON DELETE RESTRICT,
    recipe_id INTEGER REFERENCES product_recipes(id),
    product_id INTEGER REFERENCES products(id),
    movement_type TEXT NOT NULL CHECK (movement_type IN ('SALE_CONSUMPTION', 'ADJUSTMENT', 'WASTE', 'PURCHASE', 'RETURN', 'STOCKTAKE')),
    quantity_delta_milli INTEGER NOT NULL CHECK (quantity_delta_milli != 0 OR movement_type = 'SALE_CONSUMPTION'),
    balance_after_milli INTEGER NOT NULL CHECK (balance_after_milli >= 0),
    unit_cost_milli_cents INTEGER NOT NULL CHECK (unit_cost_milli_cents >= 0),
    total_cost_cents INTEGER NOT NULL DEFAULT 0,
    reference_type TEXT NOT NULL,
    reference_id TEXT NOT NULL,
    notes TEXT,
    user_id INTEGER NOT NULL REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
INSERT INTO raw_material_movements_new (id, raw_material_id, recipe_id, product_id, movement_type, quantity_delta_milli,
                                        balance_after_milli, unit_cost_milli_cents, total_cost_cents,
                                        reference_type, reference_id, notes, user_id, created_at)
SELECT id, raw_material_id, recipe_id, product_id, movement_type, quantity_delta_milli,
       balance_after_milli, unit_cost_milli_cents, total_cost_cents,
       reference_type, reference_id, notes, user_id, created_at
FROM raw_material_movements;
DROP TABLE raw_material_movements;
ALTER TABLE raw_material_movements_new RENAME TO raw_material_movements;
CREATE UNIQUE INDEX idx_rm_movements_purchase_unique ON raw_material_movements(reference_type, reference_id, raw_material_id) WHERE reference_type = 'PURCHASE_INVOICE';
CREATE INDEX idx_rm_movements_recipe ON raw_material_movements(recipe_id);
CREATE INDEX idx_rm_movements_ref ON raw_material_movements(reference_type, reference_id);
CREATE INDEX idx_rm_movements_rm_date ON raw_material_movements(raw_material_id, created_at);
CREATE INDEX idx_rm_movements_type_date ON raw_material_movements(movement_type, created_at);

-- Orders whose stock already moved must not consume it a second time.
ALTER TABLE orders ADD COLUMN inventory_consumed_at TEXT;
UPDATE orders SET inventory_consumed_at = created_at
WHERE CAST(id AS TEXT) IN (SELECT reference_id FROM inventory_movements WHERE reference_type = 'ORDER')
   OR CAST(id AS TEXT) IN (SELECT reference_id FROM raw_material_movements WHERE reference_type = 'ORDER');

ALTER TABLE stocktaking_items ADD COLUMN counted_at TEXT;

-- Keep the price an option had when it was sold; existing lines take today's price.
ALTER TABLE order_item_modifiers ADD COLUMN price_delta_cents INTEGER;
UPDATE order_item_modifiers
SET price_delta_cents = (SELECT o.price_delta_cents FROM modifier_options o WHERE o.id = order_item_modifiers.modifier_option_id);
