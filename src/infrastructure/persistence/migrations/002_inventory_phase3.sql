ALTER TABLE products ADD COLUMN low_stock_threshold INTEGER NOT NULL DEFAULT 5 CHECK (low_stock_threshold >= 0);
CREATE INDEX idx_products_low_stock ON products(track_inventory, stock, low_stock_threshold);

-- A CHECK list cannot be altered in place: the ledger is rebuilt with its rows and ids.
CREATE TABLE inventory_movements_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    product_id INTEGER NOT NULL REFERENCES products(id),
    movement_type TEXT NOT NULL CHECK (movement_type IN ('SALE', 'RETURN', 'PURCHASE', 'ADJUSTMENT', 'STOCKTAKE_ADJUSTMENT', 'WASTE_SPOILED', 'INTERNAL_USE')),
    quantity_delta INTEGER NOT NULL CHECK (quantity_delta != 0),
    balance_after INTEGER NOT NULL,
    unit_cost_cents INTEGER NOT NULL,
    reference_type TEXT NOT NULL,
    reference_id TEXT NOT NULL,
    notes TEXT,
    user_id INTEGER NOT NULL REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
INSERT INTO inventory_movements_new (id, product_id, movement_type, quantity_delta, balance_after, unit_cost_cents, reference_type, reference_id, notes, user_id, created_at)
SELECT id, product_id, movement_type, quantity_delta, balance_after, unit_cost_cents, reference_type, reference_id, notes, user_id, created_at
FROM inventory_movements;
DROP TABLE inventory_movements;
ALTER TABLE inventory_movements_new RENAME TO inventory_movements;
CREATE UNIQUE INDEX idx_inv_online_deduct ON inventory_movements(reference_type, reference_id, product_id) WHERE reference_type = 'ONLINE_ORDER';
CREATE INDEX idx_inv_product_date ON inventory_movements(product_id, created_at);
