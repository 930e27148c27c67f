ALTER TABLE shifts ADD COLUMN float_kept_cents INTEGER CHECK (float_kept_cents IS NULL OR float_kept_cents >= 0);
