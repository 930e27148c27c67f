-- The new raw-material categories come from an edit of the stored table definition that the
-- runner makes after this batch.
SELECT 1;
