// The product form: a side panel over the catalog, for a new product or one from the table.
import { useId, useRef, type FormEvent } from "react";
import type { CategoryDto } from "../../shell/commands";
import { DialogAlert } from "../../shell/Dialog";
import { AmountRead } from "../../shell/forms/AmountRead";
import { Icon } from "../../shell/icons";
import { useModalFocus } from "../../shell/useModalFocus";
import { ModifiersEditor } from "../modifiers/ModifiersEditor";
import type { ProductForm } from "./productForm";

export function ProductPanel({
  form,
  categories,
  busy,
  onChange,
  onSave,
  onClose,
}: {
  form: ProductForm;
  categories: readonly CategoryDto[];
  busy: boolean;
  onChange(form: ProductForm): void;
  onSave(): void;
  onClose(): void;
}) {
  const titleId = useId();
  const formId = useId();
  const frame = useRef<HTMLElement>(null);
  useModalFocus(frame);
  const title = form.id === null ? "صنف جديد" : "تعديل صنف";
  const set = <K extends keyof ProductForm>(key: K, value: ProductForm[K]) => onChange({ ...form, [key]: value });

  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSave();
  };

  return (
    <div className="side-panel-backdrop">
      <aside ref={frame} className="side-panel" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className="dialog-title">
          <h2 id={titleId}>{title}</h2>
          <button type="button" className="icon-button" aria-label="إغلاق" title="إغلاق" onClick={onClose}>
            <Icon name="CLOSE" size={18} />
          </button>
        </div>
        <DialogAlert />
        <div className="side-panel-body">
          {/* The sizes editor sits outside the form, so Enter in its fields never saves the product. */}
          <form noValidate id={formId} className="form product-form" onSubmit={submit}>
            <label className="field">
              <span>الاسم</span>
              <input name="name" required maxLength={120} value={form.name} onChange={(e) => set("name", e.target.value)} />
            </label>
            <label className="field">
              <span>القسم</span>
              <select
                name="categoryId"
                value={form.categoryId ?? ""}
                onChange={(e) => set("categoryId", e.target.value === "" ? null : Number(e.target.value))}
              >
                {categories.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.name}
                  </option>
                ))}
              </select>
            </label>
            <div className="form-grid">
              <div className="field-with-read">
                <label className="field">
                  <span>سعر البيع (ج.م)</span>
                  <input name="price" required inputMode="decimal" value={form.price} onChange={(e) => set("price", e.target.value)} />
                </label>
                <AmountRead text={form.price} rule="decimal" />
              </div>
              <div className="field-with-read">
                <label className="field">
                  <span>التكلفة (ج.م)</span>
                  <input name="cost" inputMode="decimal" value={form.cost} onChange={(e) => set("cost", e.target.value)} />
                </label>
                <AmountRead text={form.cost} rule="decimal" />
              </div>
            </div>
            <label className="field">
              <span>الباركود (اختياري)</span>
              <input name="barcode" dir="ltr" className="mono" value={form.barcode} onChange={(e) => set("barcode", e.target.value)} />
            </label>
            <label className="field">
              <span>المخزون</span>
              <input
                name="stock"
                inputMode="numeric"
                disabled={!form.trackInventory}
                value={form.stock}
                onChange={(e) => set("stock", e.target.value)}
              />
            </label>
            <label className="choice">
              <input type="checkbox" checked={form.trackInventory} onChange={(e) => set("trackInventory", e.target.checked)} />
              تتبع المخزون لهذا الصنف
            </label>
            {form.id !== null && (
              <label className="choice">
                <input type="checkbox" checked={form.isActive} onChange={(e) => set("isActive", e.target.checked)} />
                الصنف مفعّل للبيع
              </label>
            )}
            <fieldset className="form-group">
              <legend>المنيو الإلكتروني</legend>
              <label className="choice">
                <input
                  type="checkbox"
                  checked={form.isAvailableOnline}
                  onChange={(e) => set("isAvailableOnline", e.target.checked)}
                />
                يظهر في المنيو الإلكتروني ويُطلب أونلاين
              </label>
              <label className="field">
                <span>وصف للزبون (اختياري)</span>
                <textarea
                  name="onlineDescription"
                  rows={2}
                  maxLength={300}
                  value={form.onlineDescription}
                  onChange={(e) => set("onlineDescription", e.target.value)}
                />
              </label>
              <label className="field">
                <span>رابط صورة (https، اختياري)</span>
                <input
                  name="onlineImageUrl"
                  dir="ltr"
                  placeholder="https://…"
                  value={form.onlineImageUrl}
                  onChange={(e) => set("onlineImageUrl", e.target.value)}
                />
              </label>
            </fieldset>
          </form>
          {form.id === null ? (
            <p className="muted">احفظ الصنف الأول، وبعدها تقدر تضيفله أحجام أو إضافات.</p>
          ) : (
            <ModifiersEditor productId={form.id} />
          )}
        </div>
        <div className="dialog-actions side-panel-actions">
          <button type="button" className="button" onClick={onClose}>
            إلغاء
          </button>
          <button type="submit" form={formId} className="button button-primary" disabled={busy}>
            حفظ
          </button>
        </div>
      </aside>
    </div>
  );
}
