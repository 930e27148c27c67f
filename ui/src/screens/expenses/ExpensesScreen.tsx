// Operating costs of a period with their totals per payment source, the form that records one,
// the owner's cancellation and categories, and the drawer section's pay-in and drop to the safe.
// The screen keeps its own lists.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { AmountRead } from "../../shell/forms/AmountRead";
import { DialogActions, EmptyState, KnownCount } from "../../shell/forms/FormParts";
import { amountText, moneyText } from "../../shell/format";
import { useActions, usePermissions, useShifts } from "../../shell/state/AppState";
import { errorText, useBusyAction, useMounted } from "../../shell/useBusyAction";
import {
  DRAWER_TITLES,
  drawerMovement,
  drawerNotice,
  expenseTime,
  expenseToSave,
  expenseTotals,
  initialPeriod,
  newExpenseForm,
  periodFilter,
  sourceLabel,
  SOURCES,
  type DrawerKind,
  type Expense,
  type ExpenseCategory,
  type ExpenseForm,
} from "./expenseForm";

export function ExpensesScreen() {
  const { setError } = useActions();
  const { isOwner } = usePermissions();
  const { activeShift } = useShifts();
  const hasShift = activeShift !== null;
  const [period, setPeriod] = useState(initialPeriod);
  const [categories, setCategories] = useState<ExpenseCategory[]>([]);
  const [expenses, setExpenses] = useState<Expense[]>([]);
  const [form, setForm] = useState<ExpenseForm | null>(null);
  const [cancelling, setCancelling] = useState<Expense | null>(null);
  const [drawer, setDrawer] = useState<DrawerKind | null>(null);
  const [newCategory, setNewCategory] = useState("");
  const mounted = useMounted();
  const periodRef = useRef(period);
  periodRef.current = period;

  const load = useCallback(async () => {
    const { from, to } = periodRef.current;
    const [cats, list] = await Promise.all([
      api.listExpenseCategories<ExpenseCategory[]>(false),
      api.listOperationalExpenses<Expense[]>(periodFilter(from, to)),
    ]);
    if (!mounted.current || periodRef.current.from !== from || periodRef.current.to !== to) return;
    setCategories(cats);
    setExpenses(list);
  }, [mounted]);
  const { busy, run } = useBusyAction(load);

  useEffect(() => {
    load().catch((reason) => mounted.current && setError(errorText(reason)));
  }, [load, period, setError, mounted]);

  const setDay = (key: "from" | "to", value: string) => {
    if (value === "") return;
    setPeriod((p) => ({ ...p, [key]: value }));
  };

  const totals = expenseTotals(expenses);
  const activeCategories = categories.filter((c) => c.isActive);

  const save = async (e: FormEvent) => {
    e.preventDefault();
    if (!form || busy) return;
    const built = expenseToSave(form, hasShift);
    if ("error" in built) {
      setError(built.error);
      return;
    }
    const ok = await run(async () => {
      const saved = await api.createOperationalExpense<{ expenseNumber: string; amountCents: number }>({ ...built.input });
      return `تم تسجيل المصروف ${saved.expenseNumber} بمبلغ ${moneyText(saved.amountCents)}.`;
    });
    if (ok) setForm(null);
  };

  const addCategory = async () => {
    const name = newCategory.trim();
    if (name === "" || busy) return;
    const ok = await run(async () => {
      await api.createExpenseCategory(name);
      return `تمت إضافة بند «${name}».`;
    });
    if (ok) setNewCategory("");
  };

  return (
    <div className="screen expenses-screen">
      <header className="screen-header">
        <div>
          <h1>المصاريف</h1>
          <p className="muted">إيجار، كهربا، مياه، أدوات، صيانة… كلها بتتخصم من الربح في التقارير.</p>
        </div>
        <div className="filter-bar">
          <label className="field field-inline">
            <span>من</span>
            <input type="date" value={period.from} max={period.to} onChange={(e) => setDay("from", e.target.value)} />
          </label>
          <label className="field field-inline">
            <span>إلى</span>
            <input type="date" value={period.to} min={period.from} onChange={(e) => setDay("to", e.target.value)} />
          </label>
          <button type="button" className="button button-primary" onClick={() => setForm(newExpenseForm(categories, hasShift))}>
            تسجيل مصروف
          </button>
        </div>
      </header>

      <KnownCount>
        <div className="stat-cards">
          <div className="stat-card" data-tile="total">
            <span className="muted">إجمالي المصاريف</span>
            <strong>{amountText(totals.totalCents)}</strong>
            <small className="muted">{totals.count} مصروف</small>
          </div>
          {SOURCES.map((s) => (
            <div key={s.key} className="stat-card" data-tile={s.key}>
              <span className="muted">{s.label}</span>
              <strong>{amountText(totals.bySource[s.key])}</strong>
            </div>
          ))}
        </div>
      </KnownCount>

      <section className="panel drawer-section" aria-label="درج الكاشير">
        <h2>درج الكاشير</h2>
        <div className="row-actions row-start">
          <button type="button" className="button" disabled={!hasShift || busy} onClick={() => setDrawer("IN")}>
            إيداع في الدرج
          </button>
          <button type="button" className="button" disabled={!hasShift || busy} onClick={() => setDrawer("DROP")}>
            سحب للخزنة
          </button>
        </div>
        {!hasShift && <p className="muted">افتح وردية من نقطة البيع الأول.</p>}
      </section>

      {expenses.length === 0 ? (
        <EmptyState>مفيش مصاريف في الفترة دي.</EmptyState>
      ) : (
        <table className="table expenses-table">
          <thead>
            <tr>
              <th>الرقم</th>
              <th>التاريخ</th>
              <th>البند</th>
              <th>المستلم والوصف</th>
              <th>الدفع</th>
              <th>سجّله</th>
              <th>المبلغ</th>
              {isOwner && <th aria-label="إجراءات" />}
            </tr>
          </thead>
          <tbody>
            {expenses.map((x) => {
              const cancelled = x.status === "CANCELLED";
              return (
                <tr key={x.id} data-expense={x.expenseNumber} className={cancelled ? "is-dimmed" : undefined}>
                  <td className="mono">{x.expenseNumber}</td>
                  <td>{expenseTime(x.createdAt)}</td>
                  <td>{x.categoryName}</td>
                  <td>
                    <div>{x.payee}</div>
                    <small className="muted">
                      {x.description}
                      {x.receiptReference ? ` · إيصال ${x.receiptReference}` : ""}
                    </small>
                    {cancelled && <div className="text-alert">ملغي: {x.cancellationReason ?? ""}</div>}
                  </td>
                  <td>{sourceLabel(x.paymentSource)}</td>
                  <td>{x.cashierName}</td>
                  <td className={cancelled ? "is-struck" : undefined}>{amountText(x.amountCents)}</td>
                  {isOwner && (
                    <td>
                      {!cancelled && (
                        <button
                          type="button"
                          className="button button-small button-danger-quiet"
                          aria-label={`إلغاء المصروف ${x.expenseNumber}`}
                          title={`إلغاء المصروف ${x.expenseNumber}`}
                          onClick={() => setCancelling(x)}
                        >
                          إلغاء
                        </button>
                      )}
                    </td>
                  )}
                </tr>
              );
            })}
          </tbody>
        </table>
      )}

      {isOwner && (
        <section className="panel" aria-label="بنود المصاريف">
          <h2>بنود المصاريف</h2>
          {categories.length === 0 ? (
            <p className="muted">لسه مفيش بنود. ابدأ بإضافة «إيجار» أو «كهرباء».</p>
          ) : (
            <div className="chip-row">
              {categories.map((c) => (
                <span key={c.id} className={`chip ${c.isActive ? "" : "is-struck"}`}>
                  {c.name}
                </span>
              ))}
            </div>
          )}
          <div className="filter-bar">
            <input
              placeholder="بند جديد"
              maxLength={60}
              value={newCategory}
              onChange={(e) => setNewCategory(e.target.value)}
            />
            <button type="button" className="button" disabled={busy || newCategory.trim() === ""} onClick={() => void addCategory()}>
              إضافة
            </button>
          </div>
        </section>
      )}

      {form && (
        <Dialog title="تسجيل مصروف" onClose={() => setForm(null)}>
          <form className="form" noValidate onSubmit={save}>
            <label className="field">
              <span>البند</span>
              <select
                value={form.categoryId ?? ""}
                onChange={(e) => setForm({ ...form, categoryId: e.target.value === "" ? null : Number(e.target.value) })}
              >
                {activeCategories.length === 0 ? (
                  <option value="">لا توجد بنود — ضيف بند من أسفل الصفحة</option>
                ) : (
                  activeCategories.map((c) => (
                    <option key={c.id} value={c.id}>
                      {c.name}
                    </option>
                  ))
                )}
              </select>
            </label>
            <div className="field-with-read">
              <label className="field">
                <span>المبلغ (ج.م)</span>
                <input inputMode="decimal" value={form.amount} onChange={(e) => setForm({ ...form, amount: e.target.value })} />
              </label>
              <AmountRead text={form.amount} rule="decimal" />
            </div>
            <div className="field" role="group" aria-label="الدفع">
              <span>الدفع</span>
              <div className="segmented">
                {SOURCES.map((s) => (
                  <button
                    key={s.key}
                    type="button"
                    className={`chip ${form.source === s.key ? "is-selected" : ""}`}
                    aria-pressed={form.source === s.key}
                    disabled={s.key === "CASHIER_DRAWER" && !hasShift}
                    onClick={() => setForm({ ...form, source: s.key })}
                  >
                    {s.label}
                  </button>
                ))}
              </div>
            </div>
            <label className="field">
              <span>المستلم</span>
              <input maxLength={120} value={form.payee} onChange={(e) => setForm({ ...form, payee: e.target.value })} />
            </label>
            <label className="field">
              <span>الوصف</span>
              <input maxLength={300} value={form.description} onChange={(e) => setForm({ ...form, description: e.target.value })} />
            </label>
            <label className="field">
              <span>رقم الإيصال (اختياري)</span>
              <input
                maxLength={60}
                value={form.receiptReference}
                onChange={(e) => setForm({ ...form, receiptReference: e.target.value })}
              />
            </label>
            <DialogActions onCancel={() => setForm(null)} submit="حفظ المصروف" disabled={busy} />
          </form>
        </Dialog>
      )}

      {cancelling && (
        <CancelDialog
          expense={cancelling}
          busy={busy}
          onClose={() => setCancelling(null)}
          onCancel={async (reason) => {
            const ok = await run(async () => {
              await api.cancelOperationalExpense({ expenseId: cancelling.id, reason });
              return "تم إلغاء المصروف.";
            });
            if (ok) setCancelling(null);
          }}
        />
      )}

      {drawer && activeShift && (
        <DrawerMovementDialog
          kind={drawer}
          busy={busy}
          onClose={() => setDrawer(null)}
          onSave={async (amountCents, reason) => {
            const input = { shiftId: activeShift.id, amountCents, reason };
            const ok = await run(async () => {
              await (drawer === "IN" ? api.recordDrawerPayIn(input) : api.recordDrawerCashDrop(input));
              return drawerNotice(drawer, amountCents);
            });
            if (ok) setDrawer(null);
          }}
        />
      )}
    </div>
  );
}

function CancelDialog({
  expense,
  busy,
  onClose,
  onCancel,
}: {
  expense: Expense;
  busy: boolean;
  onClose(): void;
  onCancel(reason: string): Promise<void>;
}) {
  const { setError } = useActions();
  const [reason, setReason] = useState("");
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const trimmed = reason.trim();
    if (trimmed === "") {
      setError("اكتب سبب الإلغاء.");
      return;
    }
    void onCancel(trimmed);
  };
  return (
    <Dialog title="إلغاء مصروف" onClose={onClose}>
      <form className="form" noValidate onSubmit={submit} data-expense={expense.expenseNumber}>
        <p className="muted">المصروف بيفضل ظاهر كـ«ملغي»، ولو كان من الدرج المبلغ بيرجع لحساب الدرج.</p>
        <label className="field">
          <span>سبب الإلغاء</span>
          <input maxLength={200} value={reason} onChange={(e) => setReason(e.target.value)} />
        </label>
        <div className="dialog-actions">
          <button type="button" className="button" onClick={onClose}>
            رجوع
          </button>
          <button type="submit" className="button button-danger" disabled={busy}>
            إلغاء المصروف
          </button>
        </div>
      </form>
    </Dialog>
  );
}

function DrawerMovementDialog({
  kind,
  busy,
  onClose,
  onSave,
}: {
  kind: DrawerKind;
  busy: boolean;
  onClose(): void;
  onSave(amountCents: number, reason: string): Promise<void>;
}) {
  const { setError } = useActions();
  const [amount, setAmount] = useState("");
  const [reason, setReason] = useState("");
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const built = drawerMovement(amount, reason);
    if ("error" in built) {
      setError(built.error);
      return;
    }
    void onSave(built.amountCents, built.reason);
  };
  return (
    <Dialog title={DRAWER_TITLES[kind]} onClose={onClose}>
      <form className="form" noValidate onSubmit={submit}>
        <label className="field">
          <span>المبلغ (ج.م)</span>
          <input inputMode="decimal" value={amount} onChange={(e) => setAmount(e.target.value)} />
        </label>
        <AmountRead text={amount} rule="decimal" />
        <label className="field">
          <span>السبب</span>
          <input maxLength={200} value={reason} onChange={(e) => setReason(e.target.value)} />
        </label>
        <div className="dialog-actions">
          <button type="button" className="button" onClick={onClose}>
            إلغاء
          </button>
          <button type="submit" className="button button-primary" disabled={busy}>
            تأكيد
          </button>
        </div>
      </form>
    </Dialog>
  );
}
