ALTER TABLE printers ADD COLUMN image_mode TEXT NOT NULL DEFAULT 'GS_V0' CHECK (image_mode IN ('GS_V0', 'ESC_STAR', 'GS_L'));
