CREATE TABLE employee_profiles (
    user_id INTEGER PRIMARY KEY REFERENCES users(id),
    job_title TEXT NOT NULL DEFAULT '',
    phone TEXT,
    hire_date TEXT,
    pay_type TEXT NOT NULL DEFAULT 'MONTHLY' CHECK (pay_type IN ('MONTHLY', 'HOURLY')),
    monthly_salary_cents INTEGER NOT NULL DEFAULT 0 CHECK (monthly_salary_cents >= 0),
    hourly_rate_cents INTEGER NOT NULL DEFAULT 0 CHECK (hourly_rate_cents >= 0),
    notes TEXT,
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE attendance_records (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id),
    clock_in_at TEXT NOT NULL,
    clock_out_at TEXT,
    source TEXT NOT NULL CHECK (source IN ('PIN', 'MANUAL')),
    note TEXT,
    edited_by INTEGER REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    CHECK (clock_out_at IS NULL OR clock_out_at > clock_in_at)
);
CREATE UNIQUE INDEX idx_attendance_one_open ON attendance_records(user_id) WHERE clock_out_at IS NULL;
CREATE INDEX idx_attendance_user_in ON attendance_records(user_id, clock_in_at);

CREATE TABLE payroll_adjustments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id),
    kind TEXT NOT NULL CHECK (kind IN ('BONUS', 'DEDUCTION', 'ADVANCE')),
    amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
    period TEXT NOT NULL,
    note TEXT NOT NULL,
    created_by INTEGER NOT NULL REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    cancelled_at TEXT,
    cancelled_by INTEGER REFERENCES users(id)
);
CREATE INDEX idx_payroll_adj_period ON payroll_adjustments(period, user_id);

CREATE TABLE payroll_payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id),
    period TEXT NOT NULL,
    pay_type TEXT NOT NULL,
    days_worked INTEGER NOT NULL,
    worked_minutes INTEGER NOT NULL,
    base_cents INTEGER NOT NULL,
    bonuses_cents INTEGER NOT NULL,
    deductions_cents INTEGER NOT NULL,
    advances_cents INTEGER NOT NULL,
    net_cents INTEGER NOT NULL,
    paid_at TEXT NOT NULL,
    paid_by INTEGER NOT NULL REFERENCES users(id),
    note TEXT,
    UNIQUE (user_id, period)
);
