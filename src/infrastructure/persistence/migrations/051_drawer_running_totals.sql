-- Every drawer movement is checked, with its row in place, against the 64-bit range of the
-- drawer's figure. Adding up the whole shift for that check costs a busy shift more with every
-- sale, so each shift keeps a running total per kind, moved by these triggers inside the
-- writer's own transaction whoever writes the table. A total that is no integer tells the
-- check to add up the rows after all: a stored amount that is not a positive integer makes it
-- NULL, and a sum that leaves 64 bits comes back a real from SQLite's +. The column has no
-- type, so that a real is never stored back as an integer it only looks like.
CREATE TABLE drawer_movement_totals (
    shift_id INTEGER NOT NULL,
    movement_type TEXT NOT NULL,
    total_cents,
    PRIMARY KEY (shift_id, movement_type)
) WITHOUT ROWID;

INSERT INTO drawer_movement_totals (shift_id, movement_type, total_cents)
SELECT shift_id, movement_type, NULL FROM cash_drawer_movements GROUP BY shift_id, movement_type;

-- SUM refuses a total beyond 64 bits instead of answering it, so only the kinds whose amounts
-- are all positive integers adding up well inside the range are summed; the others stay NULL.
UPDATE drawer_movement_totals
SET total_cents = (SELECT SUM(m.amount_cents) FROM cash_drawer_movements m
                   WHERE m.shift_id = drawer_movement_totals.shift_id
                     AND m.movement_type = drawer_movement_totals.movement_type)
WHERE (SELECT MIN(typeof(m.amount_cents) = 'integer') = 1 AND MIN(m.amount_cents) > 0
              AND TOTAL(m.amount_cents) < 9.0e18
       FROM cash_drawer_movements m
       WHERE m.shift_id = drawer_movement_totals.shift_id
         AND m.movement_type = drawer_movement_totals.movement_type);

-- A stored amount that is no positive integer counts as NULL, which every later sum keeps.
CREATE TRIGGER trg_drawer_totals_insert
AFTER INSERT ON cash_drawer_movements
BEGIN
    INSERT INTO drawer_movement_totals (shift_id, movement_type, total_cents)
    VALUES (NEW.shift_id, NEW.movement_type, CASE WHEN typeof(NEW.amount_cents) = 'integer'
                                                   AND NEW.amount_cents > 0 THEN NEW.amount_cents END)
    ON CONFLICT (shift_id, movement_type) DO UPDATE SET total_cents = total_cents + excluded.total_cents;
END;

CREATE TRIGGER trg_drawer_totals_delete
AFTER DELETE ON cash_drawer_movements
BEGIN
    UPDATE drawer_movement_totals
    SET total_cents = total_cents - CASE WHEN typeof(OLD.amount_cents) = 'integer'
                                          AND OLD.amount_cents > 0 THEN OLD.amount_cents END
    WHERE shift_id = OLD.shift_id AND movement_type = OLD.movement_type;
END;

CREATE TRIGGER trg_drawer_totals_update
AFTER UPDATE OF shift_id, movement_type, amount_cents ON cash_drawer_movements
BEGIN
    UPDATE drawer_movement_totals
    SET total_cents = total_cents - CASE WHEN typeof(OLD.amount_cents) = 'integer'
                                          AND OLD.amount_cents > 0 THEN OLD.amount_cents END
    WHERE shift_id = OLD.shift_id AND movement_type = OLD.movement_type;
    INSERT INTO drawer_movement_totals (shift_id, movement_type, total_cents)
    VALUES (NEW.shift_id, NEW.movement_type, CASE WHEN typeof(NEW.amount_cents) = 'integer'
                                                   AND NEW.amount_cents > 0 THEN NEW.amount_cents END)
    ON CONFLICT (shift_id, movement_type) DO UPDATE SET total_cents = total_cents + excluded.total_cents;
END;
