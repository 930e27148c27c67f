// Raw materials: the list with its counters and filters, the add and edit form, the stock
// adjustment with its classified reason, the switch, the count-at-close flag and the removal.
// The list, its filters and the flags live in the shell, so they survive a change of tab.
import { useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import type { RawMaterialDto } from "../../shell/commands";
import { useBusinessType } from "../../shell/business";
import { Dialog } from "../../shell/Dialog";
import { DialogActions, EmptyState } from "../../shell/forms/FormParts";
import { categoriesFor, categoryName } from "../../shell/materials";
import { useActions, usePermissions, useRecords } from "../../shell/state/AppState";
import { errorText as message, useBusyAction } from "../../shell/useBusyAction";
import { displayUnitName, milliToDisplay, priceText } from "../../shell/units";
import {
  ADJUST_REASONS,
  adjustmentToSave,
  baseStockText,
  formFromMaterial,
  materialToSave,
  newMaterialForm,
  NO_REASON_HINT,
  priceHint,
  type MaterialForm,
} from "./materialForm";
import { StockLossDialog } from "./StockLossDialog";
import { PurchasesImportButton } from "../imports/PurchasesImport";
import { usePurchasesImportReload } from "../imports/reloads";
import { TitleText } from "../../shell/TitleText";


const UNIT_CHOICES = [
  ["G", "بالوزن (كيلو / جرام)"],
  ["ML", "سايل (لتر / مل)"],
  ["PCS", "بالقطعة"],
] as const;

export function RawMaterialsScreen() {
  const kind = useBusinessType();
  const { can, isOwner } = usePermissions();
  const [lossesOpen, setLossesOpen] = useState(false);
  const { setError, loadRawMaterials, setMaterialFilter, setCountedAtClose } = useActions();
  const { rawMaterials, materialFilter, countedAtClose } = useRecords();
  const [form, setForm] = useState<MaterialForm | null>(null);
  const [adjusting, setAdjusting] = useState<RawMaterialDto | null>(null);
  const allowed = can("RAW_MATERIALS");
  const categories = categoriesFor(kind);
  const afterImport = usePurchasesImportReload();

  const reload = () => loadRawMaterials().catch((reason) => setError(message(reason)));

  // Every write: its notice, then the list afresh; a failure keeps the open form as it is.
  const { busy, run: change } = useBusyAction(loadRawMaterials);

  const low = rawMaterials.filter((m) => m.isLowStock).length;
  const active = rawMaterials.filter((m) => m.isActive).length;

  const applyFilter = (e?: FormEvent) => {
    e?.preventDefault();
    void reload();
  };

  const toggleCount = (m: RawMaterialDto) => {
    const on = !countedAtClose.has(m.id);
    void change(async () => {
      await api.setMaterialCountAtClose(m.id, on);
      const next = new Set(countedAtClose);
      if (on) next.add(m.id);
      else next.delete(m.id);
      setCountedAtClose(next);
      return on ? `«${m.name}» هيتعدّ في قفل كل وردية.` : `«${m.name}» مش هيتعدّ في القفل.`;
    });
  };

  const toggleActive = (m: RawMaterialDto) =>
    void change(async () =>
      (await api.toggleRawMaterialActive<boolean>(m.id)) ? "تم تفعيل المادة الخام" : "تم تعطيل المادة الخام",
    );

  const remove = (m: RawMaterialDto) => {
    if (!window.confirm(`تمسح «${m.name}»؟ لو عليها فواتير أو بيع أو جرد هتتوقف بدل ما تتمسح.`)) return;
    void change(async () => (await api.rawMaterialRemove<{ outcome: string; message: string }>(m.id)).message);
  };

  const saveForm = (e: FormEvent) => {
    e.preventDefault();
    if (!form) return;
    const { command, input } = materialToSave(form);
    void change(async () => {
      if (command === "create") await api.createRawMaterial(input);
      else await api.updateRawMaterial(input);
      const verb = command === "create" ? "تم إضافة المادة الخام " : "تم تحديث المادة الخام ";
      return `${verb}"${form.name}" بنجاح`;
    }).then((done) => done && setForm(null));
  };

  return (
    <div className="screen raw-materials-screen">
      <header className="screen-header">
        <h1>
          <TitleText>إدارة المواد الخام (Raw Materials &amp; Inventory)</TitleText>
        </h1>
        <div className="row-actions">
          <button type="button" className="button" onClick={() => void reload()}>
            تحديث
          </button>
          {allowed && <PurchasesImportButton after={afterImport} />}
          {isOwner && (
            <button type="button" className="button" onClick={() => setLossesOpen(true)}>
              تصحيح تسويات غلط
            </button>
          )}
          {allowed && (
            <button
              type="button"
              className="button button-primary"
              onClick={() => setForm(newMaterialForm(categories[0], Date.now()))}
            >
              إضافة مادة خام جديدة
            </button>
          )}
        </div>
      </header>

      <div className="stat-cards">
        <div className="stat-card">
          <span>إجمالي المواد الخام</span>
          <strong>{rawMaterials.length}</strong>
        </div>
        <div className={`stat-card ${low > 0 ? "text-alert" : "text-ok"}`}>
          <span>مواد تحت حد الأمان (نواقص)</span>
          <strong>{low}</strong>
        </div>
        <div className="stat-card">
          <span>المواد المفعلة</span>
          <strong>{active}</strong>
        </div>
        <div className="stat-card">
          <span>مواد غير مفعلة</span>
          <strong>{rawMaterials.length - active}</strong>
        </div>
      </div>

      <form noValidate className="filter-bar" onSubmit={applyFilter}>
        <input
          type="search"
          aria-label="بحث"
          placeholder="بحث باسم المادة أو الكود (SKU)..."
          value={materialFilter.searchText}
          onChange={(e) => setMaterialFilter({ searchText: e.target.value })}
        />
        <select
          aria-label="التصنيف"
          value={materialFilter.category ?? ""}
          onChange={(e) => setMaterialFilter({ category: e.target.value || null })}
        >
          <option value="">كل التصنيفات</option>
          {categories.map((c) => (
            <option key={c} value={c}>
              {categoryName(c)}
            </option>
          ))}
        </select>
        <label className="choice">
          <input
            type="checkbox"
            checked={materialFilter.onlyLowStock}
            onChange={(e) => setMaterialFilter({ onlyLowStock: e.target.checked })}
          />
          عرض النواقص فقط{" "}
        </label>
        <button type="submit" className="button">
          تطبيق الفلتر
        </button>
      </form>

      {rawMaterials.length === 0 ? (
        <EmptyState block>
          <p>لا توجد مواد خام مسجلة</p>
          {allowed && (
            <button
              type="button"
              className="button button-primary"
              onClick={() => setForm(newMaterialForm(categories[0], Date.now()))}
            >
              إضافة أول مادة خام
            </button>
          )}
        </EmptyState>
      ) : (
        <table className="table materials-table">
          <thead>
            <tr>
              <th>كود المادة (SKU)</th>
              <th>اسم المادة الخام</th>
              <th>التصنيف</th>
              <th>الوحدة الأساسية</th>
              <th>المخزون الحالي</th>
              <th>حد الأمان</th>
              <th>تكلفة الوحدة</th>
              <th>الحالة</th>
              <th>الإجراءات</th>
            </tr>
          </thead>
          <tbody>
            {rawMaterials.map((m) => {
              const unit = displayUnitName(m.baseUnit);
              const counted = countedAtClose.has(m.id);
              return (
                <tr key={m.id} data-material={m.name}>
                  <td className="mono">{m.sku}</td>
                  <td>{m.name}</td>
                  <td>{categoryName(m.category)}</td>
                  <td>{unit}</td>
                  <td className={`mono ${m.isLowStock ? "text-alert" : "text-ok"}`}>
                    {milliToDisplay(m.currentStockMilli, m.baseUnit)} {unit}
                  </td>
                  <td className="mono">
                    {milliToDisplay(m.minimumThresholdMilli, m.baseUnit)} {unit}
                  </td>
                  <td className="mono">
                    {priceText(m.costPerBaseUnitMilliCents, m.baseUnit, true)}{" "}
                    ج.م / {unit}
                  </td>
                  <td>
                    {m.isLowStock && <span className="badge tone-alert">ناقص</span>}{" "}
                    <span className={`badge ${m.isActive ? "tone-ok" : "tone-muted"}`}>{m.isActive ? "مفعل" : "معطل"}</span>
                  </td>
                  <td>
                    {allowed && (
                      <div className="row-actions">
                        <button
                          type="button"
                          className={`button button-small ${counted ? "button-primary" : ""}`}
                          title="يتعدّ في قفل كل وردية ويتقارن بالمبيعات"
                          disabled={busy}
                          onClick={() => toggleCount(m)}
                        >
                          {counted ? "بيتعدّ في القفل" : "عدّ في القفل"}
                        </button>
                        <button
                          type="button"
                          className="button button-small"
                          title="تسوية الرصيد المخزني"
                          onClick={() => setAdjusting(m)}
                        >
                          تسوية
                        </button>
                        <button
                          type="button"
                          className="button button-small"
                          title="تعديل المادة الخام"
                          onClick={() => setForm(formFromMaterial(m))}
                        >
                          تعديل
                        </button>
                        <button
                          type="button"
                          className="button button-small"
                          title={m.isActive ? "تعطيل المادة" : "تفعيل المادة"}
                          disabled={busy}
                          onClick={() => toggleActive(m)}
                        >
                          {m.isActive ? "تعطيل" : "تفعيل"}
                        </button>
                        <button
                          type="button"
                          className="button button-small button-danger-quiet"
                          title="مسح خامة اتدخلت غلط (لو عليها حركات هتتوقف بدل ما تتمسح)"
                          disabled={busy}
                          onClick={() => remove(m)}
                        >
                          مسح
                        </button>
                      </div>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}

      {form && (
        <MaterialFormDialog
          form={form}
          categories={categories}
          busy={busy}
          onChange={setForm}
          onSubmit={saveForm}
          onClose={() => setForm(null)}
        />
      )}
      {lossesOpen && <StockLossDialog onClose={() => setLossesOpen(false)} />}
      {adjusting && (
        <AdjustDialog
          material={adjusting}
          busy={busy}
          onSave={(input) => {
            const name = adjusting.name;
            void change(async () => {
              await api.adjustRawMaterialStock(input);
              return `تمت تسوية مخزون ${name} بنجاح`;
            }).then((done) => done && setAdjusting(null));
          }}
          onRefused={setError}
          onClose={() => setAdjusting(null)}
        />
      )}
    </div>
  );
}

function MaterialFormDialog({
  form,
  categories,
  busy,
  onChange,
  onSubmit,
  onClose,
}: {
  form: MaterialForm;
  categories: readonly string[];
  busy: boolean;
  onChange(form: MaterialForm): void;
  onSubmit(e: FormEvent): void;
  onClose(): void;
}) {
  const isNew = form.id === null;
  const unit = displayUnitName(form.baseUnit);
  const set = (patch: Partial<MaterialForm>) => onChange({ ...form, ...patch });
  // A material keeps its own category even when this business type does not offer it.
  const offered = categories.includes(form.category) ? categories : [...categories, form.category];
  const required = <span className="text-alert">*</span>;
  return (
    <Dialog title={isNew ? "إضافة مادة خام جديدة" : "تعديل بيانات المادة الخام"} onClose={onClose}>
      <form noValidate className="form" onSubmit={onSubmit}>
        <label className="field">
          <span>كود المادة (SKU) {required}</span>
          <input required value={form.sku} onChange={(e) => set({ sku: e.target.value })} />
        </label>
        <label className="field">
          <span>اسم المادة الخام {required}</span>
          <input required value={form.name} onChange={(e) => set({ name: e.target.value })} />
        </label>
        <label className="field">
          <span>التصنيف</span>
          <select value={form.category} onChange={(e) => set({ category: e.target.value })}>
            {offered.map((c) => (
              <option key={c} value={c}>
                {categoryName(c)}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span>الوحدة الأساسية</span>
          <select value={form.baseUnit} onChange={(e) => set({ baseUnit: e.target.value })}>
            {UNIT_CHOICES.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        {isNew && (
          <label className="field">
            <span>الرصيد الافتتاحي ({unit})</span>
            <input
              inputMode="decimal"
              value={form.openingStock}
              onChange={(e) => set({ openingStock: e.target.value })}
            />
          </label>
        )}
        <label className="field">
          <span>حد الأمان للتنبيه ({unit})</span>
          <input
            inputMode="decimal"
            value={form.threshold}
            onChange={(e) => set({ threshold: e.target.value })}
          />
        </label>
        <label className="field">
          <span>سعر ال{unit} (ج.م)</span>
          <input inputMode="decimal" value={form.price} onChange={(e) => set({ price: e.target.value })} />
          <small className="muted">{priceHint(form.price, form.baseUnit)}</small>
        </label>
        <DialogActions onCancel={onClose} submit={isNew ? "إضافة المادة الخام" : "حفظ التعديلات"} disabled={busy} />
      </form>
    </Dialog>
  );
}

function AdjustDialog({
  material,
  busy,
  onSave,
  onRefused,
  onClose,
}: {
  material: RawMaterialDto;
  busy: boolean;
  onSave(input: Record<string, unknown>): void;
  onRefused(text: string): void;
  onClose(): void;
}) {
  const [quantity, setQuantity] = useState("");
  const [reason, setReason] = useState("");
  const [notes, setNotes] = useState("");
  const unit = displayUnitName(material.baseUnit);
  const hint = ADJUST_REASONS.find((r) => r.value === reason)?.hint ?? NO_REASON_HINT;
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const check = adjustmentToSave(material.id, material.baseUnit, quantity, reason, notes);
    if (check.ok) onSave(check.input);
    else onRefused(check.message);
  };
  return (
    <Dialog title="تسوية مخزون مادة خام" onClose={onClose}>
      <form noValidate className="form" onSubmit={submit}>
        <p>
          المادة الخام: <strong>{material.name}</strong>
        </p>
        <p>
          الرصيد الحالي: <span className="mono">{baseStockText(material.currentStockMilli, material.baseUnit)}</span>
        </p>
        <label className="field">
          <span>الكمية المعدلة ({unit})</span>
          <input inputMode="decimal" required value={quantity} onChange={(e) => setQuantity(e.target.value)} />
          <small className="muted">بال{unit}</small>
        </label>
        <label className="field">
          <span>سبب التعديل</span>
          <select required value={reason} onChange={(e) => setReason(e.target.value)}>
            <option value="" disabled>
              — اختار السبب —
            </option>
            {ADJUST_REASONS.map((r) => (
              <option key={r.value} value={r.value}>
                {r.label}
              </option>
            ))}
          </select>
          <small className="muted">{hint}</small>
        </label>
        <label className="field">
          <span>ملاحظات إضافية (اختياري)</span>
          <input value={notes} onChange={(e) => setNotes(e.target.value)} />
        </label>
        <DialogActions onCancel={onClose} submit="تأكيد تسوية المخزون" disabled={busy} />
      </form>
    </Dialog>
  );
}
