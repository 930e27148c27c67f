import { beforeEach, describe, expect, it, vi } from "vitest";

// What each wrapper hands to the call layer; `withoutSession` marks the calls that go out
// without the session on purpose.
const sent: { name: string; args: unknown; withoutSession?: true }[] = [];
vi.mock("./ipc", () => ({
  invokeCommand: vi.fn(async (name: string, args?: unknown) => {
    sent.push({ name, args });
    return "answer";
  }),
  invokeWithoutSession: vi.fn(async (name: string, args?: unknown) => {
    sent.push({ name, args, withoutSession: true });
    return "answer";
  }),
  invokeEnvelope: vi.fn(async (name: string, args?: unknown) => {
    sent.push({ name, args });
    return { success: false, error: { code: "RECOVERY_CODE_INVALID", message: "x" } };
  }),
}));

const api = await import("./commands");

beforeEach(() => {
  sent.length = 0;
});

describe("wrappers", () => {
  it.each([
    ["defaults", () => api.listCategories(), "list_categories", { activeOnly: true }],
    ["defaults", () => api.listProducts(), "list_products", { categoryId: undefined, activeOnly: true }],
    ["defaults", () => api.listRecentSales(), "list_recent_sales", { limit: 50 }],
    ["defaults", () => api.listStocktakeSessions(), "list_stocktake_sessions", { limit: 20 }],
    ["defaults", () => api.listExpenseCategories(), "list_expense_categories", { activeOnly: false }],
    ["defaults", () => api.listPrintJobs(), "list_print_jobs", { filter: {} }],
    ["defaults", () => api.connectorSyncCatalog(), "connector_sync_catalog", { force: false }],
    ["defaults", () => api.calculateProductCost(3), "calculate_product_cost", { productId: 3, selectedModifierOptionIds: [] }],
    ["null when absent", () => api.recalculateCart({ lines: [] }), "recalculate_cart", { request: { lines: [] }, extras: null }],
    ["null when absent", () => api.closeShift(4, 100), "close_shift",
      { shiftId: 4, actualCashCents: 100, floatKeptCents: null, materialCounts: null }],
    ["null when absent", () => api.customersList("", 0), "customers_list", { search: "", awayDays: null }],
    ["null when absent", () => api.customerSave("010", "Mona"), "customer_save", { phone: "010", name: "Mona", notes: null }],
    ["built input", () => api.testPrint(9), "test_print", { input: { printerId: 9 } }],
    ["built input", () => api.login({ username: "owner ", pin: "1234" }), "login", { input: { username: "owner ", pin: "1234" } }],
    ["built input", () => api.setRolePermission({ role: "MANAGER", tab: "HR", allowed: true }), "set_role_permission",
      { input: { role: "MANAGER", tab: "HR", allowed: true } }],
    ["session only", () => api.listUsers(), "list_users", undefined],
    ["session only", () => api.logoutSession(), "logout_session", undefined],
  ] as const)("%s: %s", async (_kind, call, name, args) => {
    await call();
    expect(sent).toEqual([{ name, args }]);
  });

  it("places the customer's own order outside the session and a staff order inside it", async () => {
    await api.createUnifiedOrder({ orderChannel: "ONLINE" }, "CUSTOMER");
    await api.createUnifiedOrder({ orderChannel: "COUNTER" }, "STAFF");
    expect(sent).toEqual([
      { name: "create_unified_order", args: { input: { orderChannel: "ONLINE" } }, withoutSession: true },
      { name: "create_unified_order", args: { input: { orderChannel: "COUNTER" } } },
    ]);
  });

  it("returns nothing from the wrappers whose answer no caller reads", async () => {
    for (const call of [
      () => api.setMaterialCountAtClose(1, true),
      () => api.promotionDelete(1),
      () => api.heldOrdersSave("[]"),
      () => api.barSetStatus(1, "READY"),
      () => api.openBarWindow(),
      () => api.openCallWindow(),
      () => api.gdriveDisconnect(),
    ]) {
      await expect(call()).resolves.toBeUndefined();
    }
    await expect(api.listTables()).resolves.toBe("answer");
  });

  it("sends the owner recovery without a session and hands back the whole envelope", async () => {
    const reply = await api.recoverOwnerPinViaPlatform("AB12-CD34", "1234");
    expect(sent).toEqual([{ name: "recover_owner_pin_via_platform", args: { recoveryCode: "AB12-CD34", newPin: "1234" } }]);
    expect(reply.error?.code).toBe("RECOVERY_CODE_INVALID");
  });
});
