-- The once-per-order guard of the stock consumption asks the product ledger for an 'ORDER' row
-- of the order on every sale: without this index that is a scan of the whole ledger.
CREATE INDEX idx_inv_reference ON inventory_movements(reference_type, reference_id);
-- The movement history's date bounds, narrowed to whole days before the times are compared.
CREATE INDEX idx_inv_created ON inventory_movements(created_at);
