// Operational expenses.
import { invokeCommand, type Args } from "../ipc";

export const listExpenseCategories = <T = unknown>(activeOnly = false) =>
  invokeCommand<T>("list_expense_categories", { activeOnly });
export const createExpenseCategory = <T = unknown>(name: string) =>
  invokeCommand<T>("create_expense_category", { input: { name } });
export const listOperationalExpenses = <T = unknown>(filter: Args) =>
  invokeCommand<T>("list_operational_expenses", { filter });
export const createOperationalExpense = <T = unknown>(input: Args) =>
  invokeCommand<T>("create_operational_expense", { input });
export const cancelOperationalExpense = <T = unknown>(
  input: { expenseId: number; reason: string },
) =>
  invokeCommand<T>("cancel_operational_expense", {
    input: { expenseId: input.expenseId, reason: input.reason },
  });
