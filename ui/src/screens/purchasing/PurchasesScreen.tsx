// Purchase invoices of all suppliers with their receiving and payment status, the payables in
// four figures, and the invoice life cycle: draft, edit, receive after the price check, cancel,
// inspect and pay.
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { errorText as message } from "../../shell/forms/useWrite";
import { useBusyAction } from "../../shell/useBusyAction";
import { DATE_LOCALE, amountInput, amountText, formatStamp, parseUtcStamp } from "../../shell/format";
import { useActions, usePermissions, useRecords, useShellSlices } from "../../shell/state/AppState";
import { displayUnitName, milliToDisplay, priceText } from "../../shell/units";
import { editInvoiceForm, newInvoiceForm } from "./invoiceForm";
import { InvoiceFormDialog } from "./InvoiceFormDialog";
import { openPayment } from "./payment";
import { figuresOf, purchasingLoads, useSliceState, type InvoiceFilter } from "./purchasingStore";
import type { Invoice, InvoiceSummary, PriceWarning, Supplier } from "./records";
import { SupplierPaymentDialog } from "./SupplierPaymentDialog";
import { UnlinkedPaymentsBox } from "./UnlinkedPaymentsBox";
import { PurchasesImportButton } from "../imports/PurchasesImport";
import { usePurchasesImportReload } from "../imports/reloads";
import { TitleText } from "../../shell/TitleText";
import { EmptyState } from "../../shell/forms/FormParts";

const STAMP: Intl.DateTimeFormatOptions = { day: "numeric", month: "short", hour: "numeric", minute: "2-digit", hour12: true };

const STATUS: Record<string, [string, string]> = {
  RECEIVED: ["تم الاستلام بالمخزن", "tone-ok"],
  DRAFT: ["مسودة", "tone-warn"],
};
const statusBadge = (status: string, short = false) => {
  const [label, tone] = STATUS[status] ?? ["ملغاة", "tone-muted"];
  return <span className={`badge ${tone}`}>{short && status === "RECEIVED" ? "تم الاستلام" : label}</span>;
};
const PAYMENT: Record<string, [string, string]> = {
  PAID: ["مسددة بالكامل", "tone-ok"],
  PARTIALLY_PAID: ["مسددة جزئياً", "tone-info"],
};
const paymentBadge = (status: string) => {
  const [label, tone] = PAYMENT[status] ?? ["غير مسددة", "tone-alert"];
  return <span className={`badge ${tone}`}>{label}</span>;
};

const RECEIVE_QUESTION =
  "هل أنت متأكد من استلام هذه الفاتورة؟\nسيتم إضافة الكميات للمخزون فوراً، وتحديث المتوسط المرجح للتكلفة، وإثبات القيد في كشف حساب المورد.\nلا يمكن التراجع عن الاستلام.";
const warningQuestion = (warnings: PriceWarning[]) =>
  `⚠️ أسعار شكلها غلط في الفاتورة دي:\n\n${warnings.map((w) => `• ${w.message}`).join("\n")}\n\nلو الأسعار صح أكّد الاستلام، أو ارجع وعدّل الفاتورة الأول.`;

// The invoice actions of the list and the details dialog.
function useInvoiceActions() {
  const slices = useShellSlices();
  const { setError, loadRawMaterials } = useActions();
  const suppliers = useRecords().suppliers as Supplier[];
  const { rawMaterials } = useRecords();
  const loads = purchasingLoads(slices.purchasing, slices.records);
  const fail = (reason: unknown) => setError(message(reason));
  const afterChange = () => {
    loads.invoices().catch(fail);
    loads.payables();
  };

  // The receive and the cancel, one at a time, from the first question to the answer: a
  // double click receives once.
  const { busy, run } = useBusyAction();

  return {
    busy,
    receive: (id: number) =>
      run(async () => {
        if (!window.confirm(RECEIVE_QUESTION)) return;
        const warnings = await api.purchasePriceWarnings<PriceWarning[]>(id).catch(() => [] as PriceWarning[]);
        if (warnings.length > 0 && !window.confirm(warningQuestion(warnings))) return;
        const invoice = await api.receivePurchaseInvoice<Invoice>(id);
        if (slices.purchasing.get().details) slices.purchasing.set({ details: invoice });
        afterChange();
        loads.suppliers().catch(fail);
        loadRawMaterials().catch(fail);
        return `تم استلام الفاتورة #${invoice.invoiceNumber} بنجاح وتحديث أرصدة المخزون وحساب المورد`;
      }),
    cancel: (id: number) =>
      run(async () => {
        const answer = window.prompt("يرجى إدخال سبب إلغاء الفاتورة:");
        if (answer === null) return;
        await api.cancelPurchaseInvoice(id, answer.trim() === "" ? undefined : answer.trim());
        slices.purchasing.set({ details: null });
        afterChange();
        return "تم إلغاء الفاتورة بنجاح";
      }),
    async edit(id: number) {
      try {
        const invoice = await api.getPurchaseInvoice<Invoice>(id);
        if (invoice.status !== "DRAFT") {
          setError("لا يمكن تعديل إلا الفواتير في حالة مسودة");
          return;
        }
        slices.purchasing.set({ details: null, invoiceForm: editInvoiceForm(invoice, rawMaterials) });
      } catch (reason) {
        fail(reason);
      }
    },
    details: (id: number) => loads.details(id).catch(fail),
    pay(invoice: { supplierId: number; id: number; remainingAmountCents: number }) {
      slices.purchasing.set({
        details: null,
        payment: openPayment(suppliers, {
          supplierId: invoice.supplierId,
          invoiceId: invoice.id,
          amount: amountInput(invoice.remainingAmountCents),
        }),
      });
    },
  };
}

function DetailsDialog({ invoice }: { invoice: Invoice }) {
  const slices = useShellSlices();
  const { can } = usePermissions();
  const actions = useInvoiceActions();
  const allowed = can("PURCHASES");
  const close = () => slices.purchasing.set({ details: null });
  const created = parseUtcStamp(invoice.createdAt);
  const owing = invoice.status === "RECEIVED" && invoice.remainingAmountCents > 0;
  return (
    <Dialog wide title={`فاتورة مشتريات #${invoice.invoiceNumber}`} onClose={close}>
      <p>
        {statusBadge(invoice.status, true)} {paymentBadge(invoice.paymentStatus)}
      </p>
      <p className="muted">
        المورد: {invoice.supplierName}
        {invoice.supplierInvoiceRef && ` | مرجع المورد: ${invoice.supplierInvoiceRef}`}
      </p>
      <div className="facts">
        <div>
          <small className="muted">تاريخ الفاتورة</small>
          <div className="mono">{invoice.invoiceDate}</div>
        </div>
        <div>
          <small className="muted">تاريخ الاستحقاق</small>
          <div className="mono">{invoice.dueDate ?? "—"}</div>
        </div>
        <div>
          <small className="muted">تاريخ الإنشاء</small>
          <div>{Number.isNaN(created.getTime()) ? invoice.createdAt : created.toLocaleDateString(DATE_LOCALE)}</div>
        </div>
        <div>
          <small className="muted">تاريخ الاستلام الفعلي</small>
          <div>{invoice.receivedAt ? formatStamp(invoice.receivedAt, STAMP) : "لم تُستلم بعد"}</div>
        </div>
      </div>
      <table className="table">
        <thead>
          <tr>
            <th>المادة الخام</th>
            <th>الكود (SKU)</th>
            <th>الكمية</th>
            <th>سعر الوحدة</th>
            <th>إجمالي البند</th>
          </tr>
        </thead>
        <tbody>
          {invoice.items.map((item) => {
            const unit = displayUnitName(item.baseUnit);
            return (
              <tr key={item.id} data-item={item.rawMaterialName}>
                <td>{item.rawMaterialName}</td>
                <td className="mono">{item.rawMaterialSku}</td>
                <td className="mono">
                  {milliToDisplay(item.quantityMilli, item.baseUnit)} {unit}
                </td>
                <td className="mono">
                  {priceText(item.unitCostMilliCents, item.baseUnit, true)} ج.م / {unit}
                </td>
                <td className="mono">{amountText(item.lineTotalCents)} ج.م</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <div className="invoice-totals">
        {(
          [
            ["المجموع الفرعي (تكلفة الخامات):", invoice.subtotalCents],
            ["الضريبة:", invoice.taxCents],
            ["إجمالي قيمة الفاتورة:", invoice.totalCostCents],
            ["المبلغ المسدد:", invoice.paidAmountCents],
            ["المبلغ المتبقي غير المسدد:", invoice.remainingAmountCents],
          ] as const
        ).map(([label, cents]) => (
          <div key={label}>
            <span>{label}</span>
            <span className="mono">{amountText(cents)} ج.م</span>
          </div>
        ))}
      </div>
      {invoice.notes && (
        <p>
          ملاحظات: <span className="muted">{invoice.notes}</span>
        </p>
      )}
      {allowed && owing && <UnlinkedPaymentsBox invoice={invoice} />}
      <div className="dialog-actions">
        {allowed && invoice.status === "DRAFT" && (
          <>
            <button type="button" className="button button-primary" disabled={actions.busy} onClick={() => void actions.receive(invoice.id)}>
              استلام المخزون الآن
            </button>
            <button type="button" className="button" onClick={() => void actions.edit(invoice.id)}>
              تعديل المسودة
            </button>
            <button type="button" className="button button-danger-quiet" disabled={actions.busy} onClick={() => void actions.cancel(invoice.id)}>
              إلغاء الفاتورة
            </button>
          </>
        )}
        {allowed && owing && (
          <button type="button" className="button button-primary" onClick={() => actions.pay(invoice)}>
            سداد متبقي الفاتورة ({amountText(invoice.remainingAmountCents)} ج.م)
          </button>
        )}
        <button type="button" className="button" onClick={close}>
          إغلاق
        </button>
      </div>
    </Dialog>
  );
}

const STATUS_CHOICES: readonly [string, string][] = [
  ["", "جميع الحالات"],
  ["DRAFT", "مسودة"],
  ["RECEIVED", "تم الاستلام"],
  ["CANCELLED", "ملغاة"],
];
const PAYMENT_CHOICES: readonly [string, string][] = [
  ["", "الكل"],
  ["UNPAID", "غير مسددة"],
  ["PARTIALLY_PAID", "مسددة جزئياً"],
  ["PAID", "مسددة بالكامل"],
];

export function PurchasesScreen() {
  const slices = useShellSlices();
  const state = useSliceState(slices.purchasing);
  const { suppliers: loadedSuppliers, payableSummary, rawMaterials } = useRecords();
  const suppliers = loadedSuppliers as Supplier[];
  const { can } = usePermissions();
  const { setError } = useActions();
  const actions = useInvoiceActions();
  const allowed = can("PURCHASES");
  const afterImport = usePurchasesImportReload();
  const loads = purchasingLoads(slices.purchasing, slices.records);
  const figures = figuresOf(payableSummary);
  const reload = () => loads.invoices().catch((reason) => setError(message(reason)));
  const filter = (patch: Partial<InvoiceFilter>) => {
    slices.purchasing.set({ invoiceFilter: { ...state.invoiceFilter, ...patch } });
    void reload();
  };
  const choice = (value: string) => (value === "" ? null : value);

  return (
    <div className="screen purchases-screen">
      <header className="screen-header">
        <h1>
          <TitleText>فواتير المشتريات والحسابات الدائنة (Purchases &amp; Accounts Payable)</TitleText>
        </h1>
        <div className="row-actions">
          <button
            type="button"
            className="button"
            onClick={() => {
              void reload();
              loads.payables();
            }}
          >
            تحديث
          </button>
          {allowed && (
            <>
              <button type="button" className="button" onClick={() => slices.purchasing.set({ payment: openPayment(suppliers) })}>
                سداد لمورد / دفعة
              </button>
              <PurchasesImportButton after={afterImport} />
              <button
                type="button"
                className="button button-primary"
                onClick={() => slices.purchasing.set({ invoiceForm: newInvoiceForm(suppliers, rawMaterials, new Date()) })}
              >
                فاتورة مشتريات جديدة
              </button>
            </>
          )}
        </div>
      </header>

      <div className="stat-cards">
        <div className="stat-card text-alert">
          <span>إجمالي المستحقات غير المسددة</span>
          <strong className="mono">{amountText(figures.totalOutstandingPayablesCents)} ج.م</strong>
        </div>
        <div className="stat-card">
          <span>فواتير بانتظار السداد</span>
          <strong>{figures.unpaidInvoicesCount}</strong>
        </div>
        <div className="stat-card">
          <span>فواتير مسددة جزئياً</span>
          <strong>{figures.partiallyPaidInvoicesCount}</strong>
        </div>
        <div className="stat-card">
          <span>الموردون النشطون</span>
          <strong>{figures.activeSuppliersCount}</strong>
        </div>
      </div>

      <div className="filter-bar">
        <label className="field">
          <span>المورد:</span>
          <select
            value={state.invoiceFilter.supplierId ?? ""}
            onChange={(e) => filter({ supplierId: e.target.value === "" ? null : Number(e.target.value) })}
          >
            <option value="">جميع الموردين</option>
            {suppliers.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span>حالة الفاتورة:</span>
          <select value={state.invoiceFilter.status ?? ""} onChange={(e) => filter({ status: choice(e.target.value) })}>
            {STATUS_CHOICES.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span>حالة السداد:</span>
          <select
            value={state.invoiceFilter.paymentStatus ?? ""}
            onChange={(e) => filter({ paymentStatus: choice(e.target.value) })}
          >
            {PAYMENT_CHOICES.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
      </div>

      {state.invoices.length === 0 ? (
        <EmptyState>لا توجد فواتير مشتريات تطابق الفلتر</EmptyState>
      ) : (
        <table className="table">
          <thead>
            <tr>
              <th>رقم الفاتورة</th>
              <th>المورد</th>
              <th>التاريخ والاستحقاق</th>
              <th>البنود</th>
              <th>حالة الاستلام</th>
              <th>حالة السداد</th>
              <th>الإجمالي</th>
              <th>المسدد</th>
              <th>المتبقي</th>
              <th>الإجراءات</th>
            </tr>
          </thead>
          <tbody>
            {state.invoices.map((i: InvoiceSummary) => (
              <tr key={i.id} data-invoice={i.invoiceNumber}>
                <td>
                  <span className="mono">{i.invoiceNumber}</span>
                  {i.supplierInvoiceRef && <div className="muted">مرجع: {i.supplierInvoiceRef}</div>}
                </td>
                <td>{i.supplierName}</td>
                <td>
                  <span className="mono">{i.invoiceDate}</span>
                  {i.dueDate && <div className="muted">استحقاق: {i.dueDate}</div>}
                </td>
                <td>{i.itemCount} صنف</td>
                <td>{statusBadge(i.status)}</td>
                <td>{paymentBadge(i.paymentStatus)}</td>
                <td className="mono">{amountText(i.totalCostCents)} ج.م</td>
                <td className="mono">{amountText(i.paidAmountCents)} ج.م</td>
                <td className="mono">{amountText(i.remainingAmountCents)} ج.م</td>
                <td>
                  <div className="row-actions">
                    <button type="button" className="button button-small" title="عرض التفاصيل" onClick={() => void actions.details(i.id)}>
                      تفاصيل
                    </button>
                    {allowed && i.status === "DRAFT" && (
                      <>
                        <button type="button" className="button button-small" title="تعديل المسودة" onClick={() => void actions.edit(i.id)}>
                          تعديل
                        </button>
                        <button
                          type="button"
                          className="button button-small button-primary"
                          title="استلام المخزون وتحديث التكلفة"
                          disabled={actions.busy}
                          onClick={() => void actions.receive(i.id)}
                        >
                          استلام
                        </button>
                        <button
                          type="button"
                          className="button button-small button-danger-quiet"
                          title="إلغاء الفاتورة"
                          aria-label="إلغاء الفاتورة"
                          disabled={actions.busy}
                          onClick={() => void actions.cancel(i.id)}
                        >
                          ✕
                        </button>
                      </>
                    )}
                    {allowed && i.status === "RECEIVED" && i.remainingAmountCents > 0 && (
                      <button
                        type="button"
                        className="button button-small"
                        title="سداد متبقي هذه الفاتورة"
                        onClick={() => actions.pay(i)}
                      >
                        سداد
                      </button>
                    )}
                  </div>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {state.details && <DetailsDialog invoice={state.details} />}
      {state.invoiceForm && <InvoiceFormDialog form={state.invoiceForm} />}
      {state.payment && <SupplierPaymentDialog form={state.payment} />}
    </div>
  );
}
