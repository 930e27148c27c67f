ALTER TABLE print_jobs ADD COLUMN next_attempt_at TEXT;
CREATE INDEX idx_print_jobs_queued_backoff ON print_jobs(status, next_attempt_at, created_at);
