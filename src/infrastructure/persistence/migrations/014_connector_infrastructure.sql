ALTER TABLE integration_connection ADD COLUMN device_id TEXT NOT NULL DEFAULT '';
ALTER TABLE integration_connection ADD COLUMN state TEXT NOT NULL DEFAULT 'UNPAIRED';
ALTER TABLE integration_connection ADD COLUMN paired_at TEXT;
ALTER TABLE integration_connection ADD COLUMN paired_by_user_id TEXT;
ALTER TABLE integration_connection ADD COLUMN last_heartbeat_at TEXT;
ALTER TABLE integration_connection ADD COLUMN last_catalog_hash TEXT;
ALTER TABLE integration_connection ADD COLUMN revoked_at TEXT;

ALTER TABLE cloud_sync_outbox ADD COLUMN next_attempt_at TEXT;
ALTER TABLE cloud_sync_outbox ADD COLUMN dedupe_key TEXT;
ALTER TABLE cloud_sync_outbox ADD COLUMN sent_at TEXT;
CREATE UNIQUE INDEX idx_outbox_dedupe_key ON cloud_sync_outbox(dedupe_key) WHERE dedupe_key IS NOT NULL;
CREATE INDEX idx_outbox_status_next_attempt ON cloud_sync_outbox(status, next_attempt_at);

ALTER TABLE integration_inbound_orders ADD COLUMN error_code TEXT;
ALTER TABLE integration_inbound_orders ADD COLUMN linked_order_id INTEGER REFERENCES orders(id);
ALTER TABLE integration_inbound_orders ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE integration_inbound_orders ADD COLUMN acked_at TEXT;
