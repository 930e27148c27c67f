// The suppliers with their contact data and running balances, the supplier form, the account
// statement, and the way into supplier payments.
import { Figure } from "../../shell/forms/Figure";
import type { FormEvent } from "react";
import * as api from "../../shell/commands";
import { ledgerNote, referenceText } from "../../shell/codeLabels";
import { Dialog } from "../../shell/Dialog";
import { DialogActions, EmptyState } from "../../shell/forms/FormParts";
import { errorText as message, useWrite } from "../../shell/forms/useWrite";
import { amountInput, amountText, formatStamp } from "../../shell/format";
import { useActions, usePermissions, useRecords, useShellSlices } from "../../shell/state/AppState";
import { balanceAmount, openPayment } from "./payment";
import { purchasingLoads, useSliceState, type Activity, type SupplierFields } from "./purchasingStore";
import type { Supplier, SupplierStatement } from "./records";
import { SupplierPaymentDialog } from "./SupplierPaymentDialog";
import { PurchasesImportButton } from "../imports/PurchasesImport";
import { usePurchasesImportReload } from "../imports/reloads";
import { TitleText } from "../../shell/TitleText";

const STAMP: Intl.DateTimeFormatOptions = { day: "numeric", month: "short", hour: "numeric", minute: "2-digit", hour12: true };

const FIELDS: readonly (keyof SupplierFields)[] = ["name", "contactPerson", "phone", "email", "address", "taxNumber", "notes"];
const blankFields = (): SupplierFields => ({ name: "", contactPerson: "", phone: "", email: "", address: "", taxNumber: "", notes: "" });
const fieldsOf = (s: Supplier): SupplierFields =>
  Object.fromEntries(FIELDS.map((f) => [f, (s[f] as string | null) ?? ""])) as unknown as SupplierFields;
// The name trimmed; every other field trimmed, or null when empty.
export function supplierInput(fields: SupplierFields): Record<string, unknown> {
  const input: Record<string, unknown> = { name: fields.name.trim() };
  for (const f of FIELDS.slice(1)) input[f] = fields[f].trim() === "" ? null : fields[f].trim();
  return input;
}

export function BalanceText({ cents, owed, advance, settled }: { cents: number; owed: string; advance: string; settled: string }) {
  if (cents > 0)
    return (
      <span className="text-alert">
        <span className="mono">{amountText(cents)}</span> ج.م ({owed})
      </span>
    );
  if (cents < 0)
    return (
      <span className="text-info">
        <span className="mono">{amountText(-cents)}</span> ج.م ({advance})
      </span>
    );
  return (
    <span className="text-ok">
      <span className="mono">0.00</span> ج.م ({settled})
    </span>
  );
}

const ENTRY_TYPES: Record<string, [string, string]> = {
  INVOICE: ["استلام فاتورة (+)", "tone-warn"],
  PAYMENT: ["سداد دفعة (-)", "tone-ok"],
  RETURN_CREDIT: ["مرتجع مشتريات (-)", "tone-info"],
};

function StatementDialog({ statement }: { statement: SupplierStatement }) {
  const slices = useShellSlices();
  const { can } = usePermissions();
  const suppliers = useRecords().suppliers as Supplier[];
  const close = () => slices.purchasing.set({ statement: null });
  const balance = statement.currentBalanceCents;
  return (
    <Dialog wide title={`كشف حساب المورد: ${statement.supplierName}`} onClose={close}>
      <p className="muted mono">#{statement.supplierId}</p>
      {can("PURCHASES") && (
        <button
          type="button"
          className="button button-primary"
          onClick={() =>
            slices.purchasing.set({
              payment: openPayment(suppliers, {
                supplierId: statement.supplierId,
                amount: balance > 0 ? amountInput(balance) : "",
              }),
            })
          }
        >
          تسجيل سداد
        </button>
      )}
      <p>
        الرصيد الدفتري الحالي المستحق:{" "}
        <BalanceText cents={balance} owed="مستحق للمورد" advance="رصيد دائن / دفعة مقدمة" settled="الحساب مسوّى بالكامل" />
      </p>
      {statement.entries.length === 0 ? (
        <p className="muted">لا توجد حركات مسجلة في كشف الحساب حتى الآن</p>
      ) : (
        <table className="table">
          <thead>
            <tr>
              <th>التاريخ والوقت</th>
              <th>نوع الحركة</th>
              <th>المرجع</th>
              <th>قيمة القيد</th>
              <th>الرصيد بعد الحركة</th>
              <th>البيان / ملاحظات</th>
            </tr>
          </thead>
          <tbody>
            {statement.entries.map((e) => {
              const [label, tone] = ENTRY_TYPES[e.entryType] ?? [e.entryType, "tone-muted"];
              return (
                <tr key={e.id} data-entry={e.entryType}>
                  <td>{formatStamp(e.createdAt, STAMP)}</td>
                  <td>
                    <span className={`badge ${tone}`}>{label}</span>
                  </td>
                  <td>{referenceText(e.referenceType, e.referenceId)}</td>
                  <td className={e.amountCents > 0 ? "text-alert" : "text-ok"}>
                    <Figure cents={e.amountCents} plus /> ج.م
                  </td>
                  <td>
                    <Figure cents={e.balanceAfterCents} /> ج.م
                  </td>
                  <td>{e.notes ? ledgerNote(e.notes) : "—"}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <div className="dialog-actions">
        <button type="button" className="button" onClick={close}>
          إغلاق
        </button>
      </div>
    </Dialog>
  );
}

function SupplierFormDialog({ fields, editingId }: { fields: SupplierFields; editingId: number | null }) {
  const slices = useShellSlices();
  const { setError, setStatusNotice } = useActions();
  const { busy, run } = useWrite();
  const set = (patch: Partial<SupplierFields>) => slices.purchasing.set({ supplierForm: { ...fields, ...patch } });
  const close = () => slices.purchasing.set({ supplierForm: null, editingSupplierId: null });

  const save = (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (fields.name.trim() === "") {
      setError("اسم المورد مطلوب");
      return;
    }
    // The e-mail field's own check decides, but the refusal is ours: a malformed address never
    // reaches the backend, and no bubble of the browser speaks in its place.
    const email = e.currentTarget.querySelector<HTMLInputElement>('input[type="email"]');
    if (email && !email.validity.valid) {
      setError("البريد الإلكتروني غير صحيح");
      return;
    }
    void run(async () => {
      const input = supplierInput(fields);
      if (editingId === null) await api.createSupplier(input);
      else await api.updateSupplier({ id: editingId, ...input });
      setStatusNotice(`${editingId === null ? "تم تسجيل المورد " : "تم تحديث بيانات المورد "}"${fields.name}" بنجاح`);
      close();
      const loads = purchasingLoads(slices.purchasing, slices.records);
      loads.suppliers().catch((reason) => setError(message(reason)));
      loads.payables();
    });
  };

  const text = (key: keyof SupplierFields, label: string, type = "text") => (
    <label className="field">
      <span>{label}</span>
      <input type={type} value={fields[key]} onChange={(e) => set({ [key]: e.target.value })} />
    </label>
  );

  return (
    <Dialog title={editingId === null ? "إضافة مورد جديد" : "تعديل بيانات مورد"} onClose={close}>
      <form className="form" noValidate onSubmit={save}>
        <label className="field">
          <span>
            اسم المورد / الشركة<span className="text-alert"> *</span>
          </span>
          <input value={fields.name} onChange={(e) => set({ name: e.target.value })} />
        </label>
        {text("contactPerson", "الشخص المسؤول (جهة الاتصال)")}
        {text("phone", "رقم الهاتف", "tel")}
        {text("email", "البريد الإلكتروني", "email")}
        {text("taxNumber", "الرقم الضريبي (إن وجد)")}
        {text("address", "العنوان / المقر")}
        <label className="field">
          <span>ملاحظات (شروط السداد، مواعيد التسليم...)</span>
          <textarea value={fields.notes} onChange={(e) => set({ notes: e.target.value })} />
        </label>
        <DialogActions onCancel={close} submit={editingId === null ? "تسجيل المورد" : "حفظ التعديلات"} disabled={busy} />
      </form>
    </Dialog>
  );
}

const ACTIVITIES: readonly [Activity, string][] = [
  ["ACTIVE", "النشطون فقط"],
  ["ALL", "الكل"],
  ["INACTIVE", "المعطلون فقط"],
];

export function SuppliersScreen() {
  const slices = useShellSlices();
  const state = useSliceState(slices.purchasing);
  const suppliers = useRecords().suppliers as Supplier[];
  const { can } = usePermissions();
  const { setError, setStatusNotice } = useActions();
  const allowed = can("SUPPLIERS");
  const afterImport = usePurchasesImportReload();
  const loads = purchasingLoads(slices.purchasing, slices.records);
  const reload = () => loads.suppliers().catch((reason) => setError(message(reason)));
  const set = slices.purchasing.set;

  const owed = suppliers.reduce((sum, s) => sum + Math.max(s.currentBalanceCents, 0), 0);
  const advances = suppliers.reduce((sum, s) => sum + Math.max(-s.currentBalanceCents, 0), 0);

  const toggle = async (s: Supplier) => {
    try {
      await api.toggleSupplierActive(s.id, !s.isActive);
      setStatusNotice(`${s.isActive ? "تم تعطيل المورد " : "تم تفعيل المورد "}"${s.name}"`);
      void reload();
      loads.payables();
    } catch (reason) {
      setError(message(reason));
    }
  };

  const remove = async (s: Supplier) => {
    if (!window.confirm(`تمسح المورد «${s.name}»؟ لو عليه فواتير أو دفعات هيتوقف بدل ما يتمسح.`)) return;
    try {
      const outcome = await api.supplierRemove<{ outcome: string; message: string }>(s.id);
      setStatusNotice(outcome.message);
      void reload();
    } catch (reason) {
      setError(message(reason));
    }
  };

  const showStatement = (s: Supplier) => loads.statement(s.id).catch((reason) => setError(message(reason)));

  return (
    <div className="screen suppliers-screen">
      <header className="screen-header">
        <h1>
          <TitleText>إدارة الموردين وحسابات الدائنين (Suppliers &amp; Subledger)</TitleText>
        </h1>
        <div className="row-actions">
          <button
            type="button"
            className="button"
            onClick={() => {
              void reload();
            }}
          >
            تحديث
          </button>
          {allowed && (
            <>
              <button
                type="button"
                className="button"
                title="فلوس اتدفعت لمورد من درج وردية (حتى لو اتقفلت)"
                onClick={() => slices.shiftUi.set({ drawerPayMode: "supplier", isDrawerPayOpen: true })}
              >
                دفعة من درج وردية
              </button>
              <PurchasesImportButton after={afterImport} />
              <button
                type="button"
                className="button button-primary"
                onClick={() => set({ supplierForm: blankFields(), editingSupplierId: null })}
              >
                إضافة مورد جديد
              </button>
            </>
          )}
        </div>
      </header>

      <div className="stat-cards">
        <div className="stat-card">
          <span>إجمالي الموردين</span>
          <strong>{suppliers.length}</strong>
        </div>
        <div className="stat-card">
          <span>الموردون النشطون</span>
          <strong>{suppliers.filter((s) => s.isActive).length}</strong>
        </div>
        <div className="stat-card text-alert">
          <span>إجمالي مستحقات الموردين</span>
          <strong className="mono">{amountText(owed)} ج.م</strong>
        </div>
        <div className="stat-card text-info">
          <span>أرصدة مقدمة / دفعات دائنة</span>
          <strong className="mono">{amountText(advances)} ج.م</strong>
        </div>
      </div>

      <form
        noValidate
        className="filter-bar"
        onSubmit={(e) => {
          e.preventDefault();
          void reload();
        }}
      >
        <input
          type="search"
          aria-label="بحث"
          placeholder="بحث باسم المورد، المسؤول، الهاتف، أو الرقم الضريبي..."
          value={state.supplierSearch}
          onChange={(e) => set({ supplierSearch: e.target.value })}
        />
        <div className="segmented">
          {ACTIVITIES.map(([activity, label]) => (
            <button
              key={activity}
              type="button"
              className={`button button-small ${state.activity === activity ? "button-primary" : ""}`}
              aria-pressed={state.activity === activity}
              onClick={() => {
                set({ activity });
                void reload();
              }}
            >
              {activity === "ALL" ? `${label} (${suppliers.length})` : label}
            </button>
          ))}
        </div>
        <button type="submit" className="button">
          بحث
        </button>
      </form>

      {suppliers.length === 0 ? (
        <EmptyState>لم يتم العثور على أي موردين</EmptyState>
      ) : (
        <table className="table">
          <thead>
            <tr>
              <th>المورد</th>
              <th>المسؤول والهاتف</th>
              <th>العنوان والضريبة</th>
              <th>الرصيد الحالي</th>
              <th>الحالة</th>
              <th>الإجراءات</th>
            </tr>
          </thead>
          <tbody>
            {suppliers.map((s) => (
              <tr key={s.id} data-supplier={s.name}>
                <td>
                  <strong>{s.name}</strong> <span className="muted mono">#{s.id}</span>
                  {s.notes && <div className="muted one-line">{s.notes}</div>}
                </td>
                <td>
                  <span>{s.contactPerson || "—"}</span>
                  {s.phone && <div className="muted mono">{s.phone}</div>}
                </td>
                <td>
                  <span>{s.address || "—"}</span>
                  {s.taxNumber && <div className="muted">ضريبي: {s.taxNumber}</div>}
                </td>
                <td>
                  <BalanceText cents={s.currentBalanceCents} owed="مستحق" advance="دفعة مقدمة" settled="مسوّى" />
                </td>
                <td>
                  <span className={`badge ${s.isActive ? "tone-ok" : "tone-muted"}`}>{s.isActive ? "نشط" : "معطل"}</span>
                </td>
                <td>
                  <div className="row-actions">
                    <button type="button" className="button button-small" title="عرض كشف الحساب" onClick={() => void showStatement(s)}>
                      كشف حساب
                    </button>
                    {allowed && (
                      <>
                        <button
                          type="button"
                          className="button button-small"
                          title="سداد دفعة للمورد"
                          onClick={() => set({ payment: openPayment(suppliers, { supplierId: s.id, amount: balanceAmount(s) }) })}
                        >
                          سداد
                        </button>
                        <button
                          type="button"
                          className="button button-small"
                          title="تعديل البيانات"
                          onClick={() => set({ supplierForm: fieldsOf(s), editingSupplierId: s.id })}
                        >
                          تعديل
                        </button>
                        <button
                          type="button"
                          className="button button-small"
                          title={s.isActive ? "تعطيل المورد" : "تفعيل المورد"}
                          onClick={() => void toggle(s)}
                        >
                          {s.isActive ? "تعطيل" : "تفعيل"}
                        </button>
                        <button
                          type="button"
                          className="button button-small button-danger-quiet"
                          title="مسح مورد اتدخل غلط (لو عليه فواتير هيتوقف بدل ما يتمسح)"
                          onClick={() => void remove(s)}
                        >
                          مسح
                        </button>
                      </>
                    )}
                  </div>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {state.supplierForm && <SupplierFormDialog fields={state.supplierForm} editingId={state.editingSupplierId} />}
      {state.statement && <StatementDialog statement={state.statement} />}
      {state.payment && <SupplierPaymentDialog form={state.payment} />}
    </div>
  );
}
