ALTER TABLE purchase_invoice_items ADD COLUMN discount_percent_bp INTEGER NOT NULL DEFAULT 0;
ALTER TABLE purchase_invoice_items ADD COLUMN gross_total_cents INTEGER NOT NULL DEFAULT 0;
ALTER TABLE purchase_invoice_items ADD COLUMN discount_cents INTEGER NOT NULL DEFAULT 0;
ALTER TABLE purchase_invoice_items ADD COLUMN net_unit_cost_milli_cents INTEGER NOT NULL DEFAULT 0;
-- Lines written before discounts existed were undiscounted.
UPDATE purchase_invoice_items SET gross_total_cents = line_total_cents, net_unit_cost_milli_cents = unit_cost_milli_cents;

ALTER TABLE purchase_invoices ADD COLUMN discount_percent_bp INTEGER NOT NULL DEFAULT 0;
ALTER TABLE purchase_invoices ADD COLUMN discount_amount_cents INTEGER NOT NULL DEFAULT 0;
ALTER TABLE purchase_invoices ADD COLUMN discount_cents INTEGER NOT NULL DEFAULT 0;

CREATE TABLE raw_materials_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sku TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    category TEXT NOT NULL CHECK (category IN ('COFFEE_BEANS', 'DAIRY', 'SYRUPS', 'PACKAGING', 'CONSUMABLES', 'FOOD', 'FINISHED_GOODS')),
    base_unit TEXT NOT NULL CHECK (base_unit IN ('G', 'ML', 'PCS')),
    current_stock_milli INTEGER NOT NULL DEFAULT 0 CHECK (current_stock_milli >= 0),
    minimum_threshold_milli INTEGER NOT NULL DEFAULT 0 CHECK (minimum_threshold_milli >= 0),
    cost_per_base_unit_milli_cents INTEGER NOT NULL DEFAULT 0 CHECK (cost_per_base_unit_milli_cents >= 0),
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    search_token TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
INSERT INTO raw_materials_new (id, sku, name, category, base_unit, current_stock_milli, minimum_threshold_milli,
                               cost_per_base_unit_milli_cents, is_active, search_token, created_at, updated_at)
SELECT id, sku, name, category, base_unit, current_stock_milli, minimum_threshold_milli,
       cost_per_base_unit_milli_cents, is_active, search_token, created_at, updated_at
FROM raw_materials;
DROP TABLE raw_materials;
ALTER TABLE raw_materials_new RENAME TO raw_materials;
CREATE INDEX idx_raw_materials_active ON raw_materials(is_active);
CREATE INDEX idx_raw_materials_category ON raw_materials(category);
CREATE INDEX idx_raw_materials_search ON raw_materials(search_token);
CREATE INDEX idx_raw_materials_sku ON raw_materials(sku);
