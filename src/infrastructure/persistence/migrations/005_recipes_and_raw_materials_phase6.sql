CREATE TABLE raw_materials (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sku TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    category TEXT NOT NULL CHECK (category IN ('COFFEE_BEANS', 'DAIRY', 'SYRUPS', 'PACKAGING', 'CONSUMABLES')),
    base_unit TEXT NOT NULL CHECK (base_unit IN ('G', 'ML', 'PCS')),
    current_stock_milli INTEGER NOT NULL DEFAULT 0 CHECK (current_stock_milli >= 0),
    minimum_threshold_milli INTEGER NOT NULL DEFAULT 0 CHECK (minimum_threshold_milli >= 0),
    cost_per_base_unit_milli_cents INTEGER NOT NULL DEFAULT 0 CHECK (cost_per_base_unit_milli_cents >= 0),
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    search_token TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_raw_materials_active ON raw_materials(is_active);
CREATE INDEX idx_raw_materials_category ON raw_materials(category);
CREATE INDEX idx_raw_materials_search ON raw_materials(search_token);
CREATE INDEX idx_raw_materials_sku ON raw_materials(sku);

CREATE TABLE product_recipes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE CASCADE,
    version INTEGER NOT NULL DEFAULT 1,
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    superseded_at TEXT
);
CREATE UNIQUE INDEX idx_product_recipes_active ON product_recipes(product_id) WHERE is_active = 1;
CREATE INDEX idx_product_recipes_product ON product_recipes(product_id, version);

CREATE TABLE product_recipe_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    recipe_id INTEGER NOT NULL REFERENCES product_recipes(id) ON DELETE CASCADE,
    raw_material_id INTEGER NOT NULL REFERENCES raw_materials(id) ON DELETE RESTRICT,
    quantity_milli INTEGER NOT NULL CHECK (quantity_milli > 0),
    is_critical INTEGER NOT NULL DEFAULT 1 CHECK (is_critical IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(recipe_id, raw_material_id)
);
CREATE INDEX idx_product_recipe_items_recipe ON product_recipe_items(recipe_id);
CREATE INDEX idx_product_recipe_items_rm ON product_recipe_items(raw_material_id);

CREATE TABLE modifier_option_recipes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    modifier_option_id INTEGER NOT NULL REFERENCES modifier_options(id) ON DELETE CASCADE,
    raw_material_id INTEGER NOT NULL REFERENCES raw_materials(id) ON DELETE RESTRICT,
    quantity_milli INTEGER NOT NULL CHECK (quantity_milli > 0),
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(modifier_option_id, raw_material_id)
);
CREATE INDEX idx_modifier_option_recipes_opt ON modifier_option_recipes(modifier_option_id);
CREATE INDEX idx_modifier_option_recipes_rm ON modifier_option_recipes(raw_material_id);

CREATE TABLE raw_material_movements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    raw_material_id INTEGER NOT NULL REFERENCES raw_materials(id) ON DELETE RESTRICT,
    recipe_id INTEGER REFERENCES product_recipes(id),
    product_id INTEGER REFERENCES products(id),
    movement_type TEXT NOT NULL CHECK (movement_type IN ('SALE_CONSUMPTION', 'ADJUSTMENT', 'WASTE', 'PURCHASE', 'RETURN', 'STOCKTAKE')),
    quantity_delta_milli INTEGER NOT NULL CHECK (quantity_delta_milli != 0),
    balance_after_milli INTEGER NOT NULL CHECK (balance_after_milli >= 0),
    unit_cost_milli_cents INTEGER NOT NULL CHECK (unit_cost_milli_cents >= 0),
    total_cost_cents INTEGER NOT NULL DEFAULT 0,
    reference_type TEXT NOT NULL,
    reference_id TEXT NOT NULL,
    notes TEXT,
    user_id INTEGER NOT NULL REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_rm_movements_recipe ON raw_material_movements(recipe_id);
CREATE INDEX idx_rm_movements_ref ON raw_material_movements(reference_type, reference_id);
CREATE INDEX idx_rm_movements_rm_date ON raw_material_movements(raw_material_id, created_at);

CREATE TABLE order_item_modifiers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_item_id INTEGER NOT NULL REFERENCES order_items(id) ON DELETE CASCADE,
    modifier_option_id INTEGER NOT NULL REFERENCES modifier_options(id),
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_order_item_mods_item ON order_item_modifiers(order_item_id);
