ALTER TABLE raw_materials ADD COLUMN count_at_close INTEGER NOT NULL DEFAULT 0 CHECK (count_at_close IN (0, 1));

CREATE TABLE shift_material_counts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    shift_id INTEGER NOT NULL REFERENCES shifts(id),
    raw_material_id INTEGER NOT NULL REFERENCES raw_materials(id),
    system_milli INTEGER NOT NULL,
    counted_milli INTEGER NOT NULL CHECK (counted_milli >= 0),
    diff_milli INTEGER NOT NULL,
    unit_cost_milli_cents INTEGER NOT NULL,
    diff_cost_cents INTEGER NOT NULL,
    counted_by INTEGER NOT NULL REFERENCES users(id),
    created_at TEXT NOT NULL,
    UNIQUE (shift_id, raw_material_id)
);
