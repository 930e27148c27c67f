CREATE TABLE connector_detail_sync (
    kind TEXT NOT NULL,
    ref TEXT NOT NULL,
    hash TEXT NOT NULL,
    pushed_at TEXT NOT NULL,
    PRIMARY KEY (kind, ref)
);
-- The owner report changed shape: every day is pushed again.
DELETE FROM connector_report_sync;
