// The purchase invoice form: supplier, reference, dates and tax, the raw-material lines with
// their discounts, the invoice discount, and the live preview of the totals.
import type { FormEvent } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { DialogActions } from "../../shell/forms/FormParts";
import { RawMaterialPicker } from "../../shell/forms/RawMaterialPicker";
import { errorText as message, useWrite } from "../../shell/forms/useWrite";
import { amountText } from "../../shell/format";
import { Figure } from "../../shell/forms/Figure";
import { useActions, useRecords, useShellSlices } from "../../shell/state/AppState";
import { displayUnitName } from "../../shell/units";
import {
  addLine,
  afterAdd,
  invoiceToSave,
  lineNetText,
  linePriceText,
  lineQuantityText,
  lineTotalText,
  num,
  pickSelection,
  previewTotals,
  taxCentsOf,
  type InvoiceFields,
  type InvoiceFormState,
  type LineSelection,
} from "./invoiceForm";
import { purchasingLoads } from "./purchasingStore";
import type { Supplier } from "./records";

const Star = () => <span className="text-alert"> *</span>;

export function InvoiceFormDialog({ form }: { form: InvoiceFormState }) {
  const slices = useShellSlices();
  const { rawMaterials } = useRecords();
  const suppliers = useRecords().suppliers as Supplier[];
  const { setError, setStatusNotice } = useActions();
  const { busy, run } = useWrite();
  const editing = form.editedId !== null;
  const set = (patch: Partial<InvoiceFormState>) => slices.purchasing.set({ invoiceForm: { ...form, ...patch } });
  const setFields = (patch: Partial<InvoiceFields>) => set({ fields: { ...form.fields, ...patch } });
  const setSelection = (patch: Partial<LineSelection>) => set({ selection: { ...form.selection, ...patch } });
  const close = () => slices.purchasing.set({ invoiceForm: null });
  const { fields, lines, selection } = form;
  const selected = rawMaterials.find((m) => m.id === selection.rawMaterialId) ?? null;
  const unit = selected ? displayUnitName(selected.baseUnit) : "قطعة";
  const preview = previewTotals(lines, fields.discountPercent, fields.discountAmountEgp);
  const taxCents = taxCentsOf(fields);

  const add = () => {
    const checked = addLine(selection, rawMaterials);
    if ("error" in checked) {
      setError(checked.error);
      return;
    }
    set({ lines: [...lines, checked.value], selection: afterAdd(selection) });
  };

  const save = (e: FormEvent) => {
    e.preventDefault();
    const checked = invoiceToSave(form);
    if ("error" in checked) {
      setError(checked.error);
      return;
    }
    void run(async () => {
      const { command, input } = checked.value;
      if (command === "create") await api.createPurchaseInvoice(input);
      else await api.updatePurchaseInvoice(input);
      setStatusNotice(
        command === "create" ? "تم إنشاء فاتورة المشتريات بنجاح في حالة مسودة" : "تم تحديث فاتورة المشتريات بنجاح",
      );
      close();
      const loads = purchasingLoads(slices.purchasing, slices.records);
      loads.invoices().catch((reason) => setError(message(reason)));
      loads.payables();
    });
  };

  return (
    <Dialog wide title={editing ? "تعديل فاتورة مشتريات" : "إنشاء فاتورة مشتريات جديدة"} onClose={close}>
      <form className="form invoice-form" noValidate onSubmit={save}>
        <div className="form-grid">
          <label className="field">
            <span>
              المورد
              <Star />
            </span>
            <select
              disabled={editing}
              value={fields.supplierId}
              onChange={(e) => setFields({ supplierId: Number(e.target.value) })}
            >
              <option value={0}>اختر المورد...</option>
              {suppliers.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.isActive ? s.name : `${s.name} (معطل)`}
                </option>
              ))}
            </select>
          </label>
          <label className="field">
            <span>رقم فاتورة المورد (المرجع)</span>
            <input value={fields.supplierInvoiceRef} onChange={(e) => setFields({ supplierInvoiceRef: e.target.value })} />
          </label>
          <label className="field">
            <span>
              تاريخ الفاتورة
              <Star />
            </span>
            <input type="date" required value={fields.invoiceDate} onChange={(e) => setFields({ invoiceDate: e.target.value })} />
          </label>
          <label className="field">
            <span>تاريخ الاستحقاق (اختياري)</span>
            <input type="date" value={fields.dueDate} onChange={(e) => setFields({ dueDate: e.target.value })} />
          </label>
          <label className="field">
            <span>ضريبة الفاتورة (ج.م)</span>
            <input
              inputMode="decimal"
              placeholder="0.00"
              value={fields.taxEgp}
              onChange={(e) => setFields({ taxEgp: e.target.value })}
            />
          </label>
        </div>

        <fieldset className="form-section">
          <legend>
            بنود الفاتورة (المواد الخام المشتراة) <span className="badge tone-muted">{lines.length} بنود</span>
          </legend>
          <div className="invoice-add-row">
            <div className="field">
              <span>المادة الخام</span>
              <RawMaterialPicker
                materials={rawMaterials}
                pickedId={selection.rawMaterialId}
                usedIds={lines.map((l) => l.rawMaterialId)}
                onPick={(m) => set({ selection: pickSelection(m) })}
              />
            </div>
            <label className="field">
              <span>الكمية ({unit})</span>
              <input
                inputMode="decimal"
                value={selection.quantity}
                onChange={(e) => setSelection({ quantity: e.target.value })}
              />
            </label>
            <label className="field">
              <span>سعر ال{unit} (ج.م)</span>
              <input
                inputMode="decimal"
                value={selection.unitCostEgp}
                onChange={(e) => setSelection({ unitCostEgp: e.target.value })}
              />
            </label>
            <label className="field">
              <span>خصم الصنف %</span>
              <input
                inputMode="decimal"
                placeholder="0"
                value={selection.discountPercent}
                onChange={(e) => setSelection({ discountPercent: e.target.value })}
              />
            </label>
            <div className="field">
              <span>الإجمالي</span>
              <strong className="mono">
                {lineTotalText(selection.quantity, selection.unitCostEgp, selection.discountPercent)} ج.م
              </strong>
            </div>
            <button type="button" className="button" onClick={add}>
              + إضافة
            </button>
          </div>
          {lines.length === 0 ? (
            <p className="muted">لم تتم إضافة أي بنود بعد. أضف بنود المواد الخام أعلاه.</p>
          ) : (
            <table className="table">
              <thead>
                <tr>
                  <th>المادة الخام</th>
                  <th>الكمية</th>
                  <th>سعر الوحدة</th>
                  <th>خصم</th>
                  <th>الإجمالي</th>
                  <th>إجراء</th>
                </tr>
              </thead>
              <tbody>
                {lines.map((line, index) => {
                  const lineUnit = displayUnitName(line.baseUnit);
                  return (
                    <tr key={index} data-line={line.rawMaterialName}>
                      <td>
                        {line.rawMaterialName} <span className="muted mono">({line.rawMaterialSku})</span>
                      </td>
                      <td className="mono">
                        {lineQuantityText(line)} {lineUnit}
                      </td>
                      <td className="mono">
                        {linePriceText(line)} ج.م / {lineUnit}
                      </td>
                      <td className="mono">{num(line.discountPercent) !== 0 ? `${line.discountPercent}%` : "—"}</td>
                      <td className="mono">{lineNetText(line)} ج.م</td>
                      <td>
                        <button
                          type="button"
                          className="button button-small button-danger-quiet"
                          onClick={() => set({ lines: lines.filter((_, i) => i !== index) })}
                        >
                          حذف
                        </button>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
        </fieldset>

        <div className="invoice-totals">
          <label className="field">
            <span>خصم على الفاتورة كلها (%)</span>
            <input
              inputMode="decimal"
              value={fields.discountPercent}
              onChange={(e) => setFields({ discountPercent: e.target.value })}
            />
          </label>
          <label className="field">
            <span>أو خصم بمبلغ (ج.م)</span>
            <input
              inputMode="decimal"
              placeholder="0.00"
              value={fields.discountAmountEgp}
              onChange={(e) => setFields({ discountAmountEgp: e.target.value })}
            />
          </label>
          {preview.error && <p className="text-alert">{preview.error}</p>}
          <div>
            <span>إجمالي الأصناف قبل الخصم</span>
            <span className="mono">{amountText(preview.grossCents)} ج.م</span>
          </div>
          {preview.lineDiscountCents > 0 && (
            <div>
              <span>خصم الأصناف</span>
              <span>
                <Figure cents={-preview.lineDiscountCents} /> ج.م
              </span>
            </div>
          )}
          {preview.invoiceDiscountCents > 0 && (
            <div>
              <span>خصم الفاتورة</span>
              <span>
                <Figure cents={-preview.invoiceDiscountCents} /> ج.م
              </span>
            </div>
          )}
          {taxCents > 0 && (
            <div>
              <span>الضريبة</span>
              <span>
                <Figure cents={taxCents} plus /> ج.م
              </span>
            </div>
          )}
          <div>
            <strong>إجمالي الفاتورة (المستحق للمورد)</strong>
            <strong className="mono" data-testid="invoice-total">
              {amountText(preview.netCents + taxCents)} ج.م
            </strong>
          </div>
        </div>

        <label className="field">
          <span>ملاحظات الفاتورة</span>
          <textarea
            placeholder="ملاحظات الشحن أو الاستلام..."
            value={fields.notes}
            onChange={(e) => setFields({ notes: e.target.value })}
          />
        </label>
        <DialogActions onCancel={close} submit={editing ? "تحديث الفاتورة" : "حفظ الفاتورة كمسودة"} disabled={busy} />
      </form>
    </Dialog>
  );
}
