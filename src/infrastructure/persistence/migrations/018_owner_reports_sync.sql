CREATE TABLE connector_report_sync (
    day TEXT PRIMARY KEY,
    hash TEXT NOT NULL,
    pushed_at TEXT NOT NULL
);
