// A payment to a supplier, in cash from the drawer or the safe, by transfer or by cheque; on
// the account or allocated to one received invoice.
import type { FormEvent } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { DialogActions } from "../../shell/forms/FormParts";
import { errorText as message, useWrite } from "../../shell/forms/useWrite";
import { amountInput, amountText } from "../../shell/format";
import { useActions, useRecords, useShellSlices, useShifts } from "../../shell/state/AppState";
import { newIdempotencyKey, payableInvoices, paymentInput, type PaymentForm } from "./payment";
import { purchasingLoads, useSliceState } from "./purchasingStore";
import type { Supplier } from "./records";

const Star = () => <span className="text-alert"> *</span>;

export function SupplierPaymentDialog({ form }: { form: PaymentForm }) {
  const slices = useShellSlices();
  const { invoices, statement, details } = useSliceState(slices.purchasing);
  const suppliers = useRecords().suppliers as Supplier[];
  const { activeShift } = useShifts();
  const { setError, setStatusNotice, loadActiveShift } = useActions();
  const { busy, run } = useWrite();
  const set = (patch: Partial<PaymentForm>) => slices.purchasing.set({ payment: { ...form, ...patch } });
  const close = () => slices.purchasing.set({ payment: null });
  const offered = payableInvoices(invoices, form.supplierId);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const checked = paymentInput(form, activeShift?.id ?? null, newIdempotencyKey());
    if ("error" in checked) {
      setError(checked.error);
      return;
    }
    void run(async () => {
      const paid = await api.recordSupplierPayment<{ paymentNumber: string; amountCents: number }>(checked.value);
      setStatusNotice(`تم تسجيل سداد المورد بنجاح — سند سداد #${paid.paymentNumber} بمبلغ ${amountText(paid.amountCents)} ج.م`);
      close();
      const loads = purchasingLoads(slices.purchasing, slices.records);
      const quiet = (reason: unknown) => console.error("Reload after a payment failed:", message(reason));
      loads.suppliers().catch(quiet);
      loads.invoices().catch(quiet);
      loads.payables();
      if (checked.value.shiftId !== null && activeShift) void loadActiveShift();
      if (statement?.supplierId === form.supplierId) loads.statement(form.supplierId).catch(quiet);
      if (details) loads.details(details.id).catch(quiet);
    });
  };

  return (
    <Dialog title="تسجيل سداد لمورد (Record Supplier Payment)" onClose={close}>
      <form className="form" noValidate onSubmit={submit}>
        <label className="field">
          <span>
            المورد المستفيد
            <Star />
          </span>
          <select
            value={form.supplierId}
            onChange={(e) => set({ supplierId: Number(e.target.value), purchaseInvoiceId: null })}
          >
            <option value={0}>اختر المورد...</option>
            {suppliers.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name} (الرصيد: {amountText(s.currentBalanceCents)} ج.م)
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span>تخصيص الفاتورة (اختياري)</span>
          <select
            value={form.purchaseInvoiceId ?? ""}
            onChange={(e) => {
              const invoice = offered.find((i) => i.id === Number(e.target.value));
              set(
                invoice
                  ? { purchaseInvoiceId: invoice.id, amountEgp: amountInput(invoice.remainingAmountCents) }
                  : { purchaseInvoiceId: null },
              );
            }}
          >
            <option value="">دفعة عامة / رصيد دائن للمورد (بدون تخصيص فاتورة)</option>
            {offered.map((i) => (
              <option key={i.id} value={i.id}>
                فاتورة #{i.invoiceNumber} — المتبقي: {amountText(i.remainingAmountCents)} ج.م
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span>طريقة السداد</span>
          <select
            value={form.paymentMethod}
            onChange={(e) =>
              set({ paymentMethod: e.target.value as PaymentForm["paymentMethod"], cashDrawerSource: "CASHIER_DRAWER" })
            }
          >
            <option value="CASH">نقدي (كاش)</option>
            <option value="BANK_TRANSFER">تحويل بنكي</option>
            <option value="CHECK">شيك بنكي</option>
          </select>
        </label>
        {form.paymentMethod === "CASH" && (
          <fieldset className="form-section">
            <legend>
              مصدر النقدية (Strict Tender Source)
              <Star />
            </legend>
            <label className="choice">
              <input
                type="radio"
                name="cashDrawerSource"
                checked={form.cashDrawerSource === "CASHIER_DRAWER"}
                onChange={() => set({ cashDrawerSource: "CASHIER_DRAWER" })}
              />
              درج الكاشير (الوردية النشطة) — تسجيل منصرف نقدي PAY_OUT_EXPENSE
            </label>
            <label className="choice">
              <input
                type="radio"
                name="cashDrawerSource"
                checked={form.cashDrawerSource === "EXTERNAL_SAFE"}
                onChange={() => set({ cashDrawerSource: "EXTERNAL_SAFE" })}
              />
              الخزينة الخارجية / عهدة الإدارة (لا يؤثر على درج الكاشير)
            </label>
            {form.cashDrawerSource === "CASHIER_DRAWER" &&
              (activeShift ? (
                <p className="muted">
                  سيتم قيد المنصرف على وردية الكاشير الحالية (#{activeShift.id}) وتخفيض رصيد العهدة المتوقع.
                </p>
              ) : (
                <p className="text-alert">
                  لا توجد وردية مفتوحة حالياً! يجب فتح وردية كاشير أولاً للصرف من الدرج، أو اختيار الخزينة الخارجية.
                </p>
              ))}
          </fieldset>
        )}
        <label className="field">
          <span>
            مبلغ السداد (ج.م)
            <Star />
          </span>
          <input
            inputMode="decimal"
            placeholder="0.00"
            value={form.amountEgp}
            onChange={(e) => set({ amountEgp: e.target.value })}
          />
        </label>
        <label className="field">
          <span>ملاحظات / رقم الإيصال</span>
          <input value={form.notes} onChange={(e) => set({ notes: e.target.value })} />
        </label>
        <DialogActions onCancel={close} submit="تأكيد تسجيل السداد" disabled={busy} />
      </form>
    </Dialog>
  );
}
