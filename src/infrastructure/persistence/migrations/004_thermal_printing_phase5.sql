CREATE TABLE printers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    role TEXT NOT NULL CHECK (role IN ('RECEIPT', 'KITCHEN', 'BAR')),
    connection_type TEXT NOT NULL DEFAULT 'WINDOWS_SPOOLER' CHECK (connection_type IN ('WINDOWS_SPOOLER', 'NETWORK_TCP')),
    endpoint TEXT NOT NULL,
    paper_width_mm INTEGER NOT NULL DEFAULT 80 CHECK (paper_width_mm IN (58, 80)),
    is_enabled INTEGER NOT NULL DEFAULT 1,
    auto_print_on_sale INTEGER NOT NULL DEFAULT 1,
    auto_print_on_accept INTEGER NOT NULL DEFAULT 1,
    drawer_kick INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_printers_role ON printers(role, is_enabled);

CREATE TABLE print_jobs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_id INTEGER REFERENCES orders(id),
    printer_id INTEGER REFERENCES printers(id),
    job_type TEXT NOT NULL CHECK (job_type IN ('RECEIPT', 'KITCHEN_TICKET', 'BAR_TICKET', 'TEST_PRINT')),
    status TEXT NOT NULL DEFAULT 'QUEUED' CHECK (status IN ('QUEUED', 'PRINTING', 'COMPLETED', 'FAILED', 'CANCELLED')),
    attempt_count INTEGER NOT NULL DEFAULT 0,
    max_attempts INTEGER NOT NULL DEFAULT 3,
    idempotency_key TEXT UNIQUE,
    raw_payload BLOB NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    started_at TEXT,
    completed_at TEXT,
    last_error TEXT
);
CREATE INDEX idx_print_jobs_order_id ON print_jobs(order_id);
CREATE INDEX idx_print_jobs_printer_id ON print_jobs(printer_id);
CREATE INDEX idx_print_jobs_status ON print_jobs(status, created_at);

CREATE TABLE print_audit_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    print_job_id INTEGER REFERENCES print_jobs(id),
    order_id INTEGER REFERENCES orders(id),
    printer_id INTEGER REFERENCES printers(id),
    user_id INTEGER REFERENCES users(id),
    action TEXT NOT NULL,
    reason TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_print_audit_order ON print_audit_logs(order_id);
