-- The old default texts printed on every receipt; a store that never changed them gets none.
UPDATE store_settings SET value = '' WHERE key = 'receipt_header' AND value = 'Welcome to TALVIK Café';
UPDATE store_settings SET value = '' WHERE key = 'receipt_footer' AND value = 'Thank you for your visit!';
