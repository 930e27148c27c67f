CREATE INDEX idx_audit_entity ON audit_logs(entity, entity_id, action);
CREATE INDEX idx_audit_user ON audit_logs(user_id);
CREATE INDEX idx_rm_movements_type_date ON raw_material_movements(movement_type, created_at);
CREATE INDEX idx_supplier_payments_shift ON supplier_payments(shift_id);
CREATE INDEX idx_user_sessions_user ON user_sessions(user_id);
CREATE INDEX idx_stocktaking_items_session ON stocktaking_items(session_id);
CREATE INDEX idx_return_items_return ON return_items(return_id);
CREATE INDEX idx_purchase_invoices_updated ON purchase_invoices(updated_at);
