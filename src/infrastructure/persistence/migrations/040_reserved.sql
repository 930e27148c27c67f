-- Intentionally empty: the version stays so that versions run without a gap.
SELECT 1;
