ALTER TABLE orders ADD COLUMN shift_seq INTEGER;
UPDATE orders SET shift_seq = numbered.seq
FROM (SELECT id, ROW_NUMBER() OVER (PARTITION BY shift_id ORDER BY id) AS seq
      FROM orders WHERE shift_id IS NOT NULL) AS numbered
WHERE orders.id = numbered.id;
CREATE INDEX idx_orders_shift_seq ON orders(shift_id, shift_seq);

-- Every writer of orders gets the running number within the shift without computing it.
CREATE TRIGGER trg_orders_shift_seq_insert
AFTER INSERT ON orders
WHEN NEW.shift_id IS NOT NULL AND NEW.shift_seq IS NULL
BEGIN
    UPDATE orders
    SET shift_seq = (SELECT COALESCE(MAX(o.shift_seq), 0) + 1 FROM orders o WHERE o.shift_id = NEW.shift_id)
    WHERE id = NEW.id;
END;

CREATE TRIGGER trg_orders_shift_seq_update
AFTER UPDATE OF shift_id ON orders
WHEN NEW.shift_id IS NOT NULL AND (NEW.shift_seq IS NULL OR OLD.shift_id IS NOT NEW.shift_id)
BEGIN
    UPDATE orders
    SET shift_seq = (SELECT COALESCE(MAX(o.shift_seq), 0) + 1 FROM orders o
                     WHERE o.shift_id = NEW.shift_id AND o.id != NEW.id)
    WHERE id = NEW.id;
END;
