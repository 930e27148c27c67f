CREATE TABLE integration_connection (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    tenant_id TEXT NOT NULL,
    store_id TEXT NOT NULL,
    api_base_url TEXT NOT NULL,
    api_key_encrypted TEXT,
    is_active INTEGER NOT NULL DEFAULT 1,
    last_catalog_synced_at TEXT,
    last_order_polled_at TEXT,
    poll_interval_seconds INTEGER NOT NULL DEFAULT 10,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE integration_inbound_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    external_order_id TEXT NOT NULL UNIQUE,
    payload_json TEXT NOT NULL,
    payload_hash TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'RECEIVED' CHECK (status IN ('RECEIVED', 'INGESTED', 'FAILED')),
    error_message TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    processed_at TEXT
);
CREATE INDEX idx_inbound_orders_created ON integration_inbound_orders(created_at);
CREATE INDEX idx_inbound_orders_status ON integration_inbound_orders(status);
