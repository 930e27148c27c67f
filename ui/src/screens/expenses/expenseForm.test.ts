// @module-tag zone: this module reads or writes local days and times.
import { describe, expect, it } from "vitest";
import {
  drawerMovement,
  expenseTotals,
  expenseToSave,
  initialPeriod,
  newExpenseForm,
  periodFilter,
  type Expense,
  type ExpenseForm,
} from "./expenseForm";

const expense = (over: Partial<Expense>): Expense => ({
  id: 1,
  expenseNumber: "EXP-1",
  categoryName: "إيجار",
  amountCents: 100,
  paymentSource: "CASHIER_DRAWER",
  cashierName: "المالك",
  payee: "x",
  description: "y",
  receiptReference: null,
  status: "COMMITTED",
  cancellationReason: null,
  createdAt: "2026-12-01 10:00:00",
  ...over,
});

describe("the period", () => {
  it("starts on the first of the month and ends today, in local days", () => {
    expect(initialPeriod(new Date(2026, 11, 15, 23, 30))).toEqual({ from: "2026-12-01", to: "2026-12-15" });
  });

  it("runs from the start of the from-day to the end of the to-day in local time, written as UTC", () => {
    const { fromDate, toDate } = periodFilter("2026-12-01", "2026-12-15");
    expect(new Date(fromDate).getTime()).toBe(new Date(2026, 11, 1).getTime());
    expect(new Date(toDate).getTime()).toBe(new Date(2026, 11, 16).getTime() - 1);
    expect(fromDate).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  });
});

describe("the tiles", () => {
  it("sum committed expenses by source and leave cancelled ones out", () => {
    const totals = expenseTotals([
      expense({ amountCents: 1000 }),
      expense({ amountCents: 250, paymentSource: "EXTERNAL_SAFE" }),
      expense({ amountCents: 9999, paymentSource: "EXTERNAL_SAFE", status: "CANCELLED" }),
      expense({ amountCents: 5, paymentSource: "BANK_TRANSFER" }),
    ]);
    expect(totals).toEqual({
      totalCents: 1255,
      count: 3,
      bySource: { CASHIER_DRAWER: 1000, EXTERNAL_SAFE: 250, BANK_TRANSFER: 5 },
    });
  });
});

describe("the expense form", () => {
  const categories = [
    { id: 3, name: "قديم", isActive: false },
    { id: 4, name: "إيجار", isActive: true },
  ];

  it("starts on the first active category, and on the drawer only with a shift", () => {
    expect(newExpenseForm(categories, true)).toMatchObject({ categoryId: 4, source: "CASHIER_DRAWER" });
    expect(newExpenseForm(categories, false)).toMatchObject({ categoryId: 4, source: "EXTERNAL_SAFE" });
    expect(newExpenseForm([], false).categoryId).toBeNull();
  });

  const good: ExpenseForm = {
    categoryId: 4,
    amount: "1,5",
    source: "EXTERNAL_SAFE",
    payee: " المالك ",
    description: " إيجار ديسمبر ",
    receiptReference: "  ",
  };

  it("checks in order and sends trimmed texts", () => {
    const cases: [string, Partial<ExpenseForm>, boolean, string][] = [
      ["no category", { categoryId: null, amount: "x" }, true, "اختار بند المصروف (أو ضيف بند جديد)."],
      ["two decimal points", { amount: "1.2.3" }, true, "المبلغ يجب أن يكون رقمًا أكبر من صفر."],
      ["zero", { amount: "0" }, true, "المبلغ يجب أن يكون رقمًا أكبر من صفر."],
      ["trailing letters", { amount: "12a" }, true, "المبلغ يجب أن يكون رقمًا أكبر من صفر."],
      ["no payee", { payee: "  " }, true, "اكتب اسم المستلم."],
      ["no description", { description: "" }, true, "اكتب وصف المصروف."],
      ["drawer without a shift", { source: "CASHIER_DRAWER" }, false, "افتح وردية الأول عشان تصرف من درج الكاشير، أو اختار الخزنة."],
    ];
    for (const [what, patch, shift, error] of cases) {
      expect(expenseToSave({ ...good, ...patch }, shift), what).toEqual({ error });
    }
    expect(expenseToSave(good, false)).toEqual({
      input: {
        categoryId: 4,
        amountCents: 150,
        paymentSource: "EXTERNAL_SAFE",
        payee: "المالك",
        description: "إيجار ديسمبر",
        receiptReference: null,
      },
    });
  });
});

describe("the drawer forms", () => {
  it("read 12,5 as 12.50 and refuse text that is not a number or no reason", () => {
    expect(drawerMovement("12,5", " فكة ")).toEqual({ amountCents: 1250, reason: "فكة" });
    expect(drawerMovement("12a", "فكة")).toEqual({ error: "المبلغ يجب أن يكون رقمًا أكبر من صفر." });
    expect(drawerMovement("5", " ")).toEqual({ error: "اكتب السبب." });
  });
});
