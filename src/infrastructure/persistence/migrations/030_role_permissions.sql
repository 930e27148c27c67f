CREATE TABLE role_permissions (
    role TEXT NOT NULL CHECK (role IN ('MANAGER', 'CASHIER')),
    tab TEXT NOT NULL,
    allowed INTEGER NOT NULL CHECK (allowed IN (0, 1)),
    updated_by INTEGER REFERENCES users(id),
    updated_at TEXT NOT NULL,
    PRIMARY KEY (role, tab)
);
