ALTER TABLE integration_connection ADD COLUMN last_catalog_skipped_json TEXT;
