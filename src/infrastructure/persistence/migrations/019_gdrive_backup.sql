CREATE TABLE gdrive_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    email TEXT NOT NULL,
    linked_at TEXT NOT NULL,
    folder_id TEXT,
    last_upload_at TEXT,
    last_upload_file TEXT,
    last_error TEXT
);
