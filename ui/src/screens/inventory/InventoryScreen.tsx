// The stock of the menu products with the low-stock and category filters, and the manual
// adjustment whose reason decides how the backend files the movement.
import type { FormEvent } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { DialogActions, EmptyState } from "../../shell/forms/FormParts";
import { errorText as message, useWrite } from "../../shell/forms/useWrite";
import { moneyText } from "../../shell/format";
import { useActions, useCatalog, usePermissions, useShellSlices } from "../../shell/state/AppState";
import { ADJUST_CHIPS, adjustmentInput, adjustmentNotice, stockState, type AdjustmentResult, type InventoryRow } from "./stockRules";
import { stockLoads, useStock } from "./stockStore";


function AdjustDialog({ row }: { row: InventoryRow }) {
  const slice = useShellSlices().stock;
  const { adjustAmount, adjustReason } = useStock(slice);
  const { setError, setStatusNotice, loadCatalog } = useActions();
  const { busy, run } = useWrite();
  const close = () => slice.set({ adjusting: null });

  const save = (e: FormEvent) => {
    e.preventDefault();
    const checked = adjustmentInput(row.productId, adjustAmount, adjustReason);
    if ("error" in checked) {
      setError(checked.error);
      return;
    }
    void run(async () => {
      const result = await api.adjustStock<AdjustmentResult>(checked.value);
      setStatusNotice(adjustmentNotice(result));
      close();
      void loadCatalog();
      await stockLoads(slice).inventory();
    });
  };

  return (
    <Dialog title="تسوية رصيد مخزون صنف" onClose={close}>
      <form className="form" noValidate onSubmit={save}>
        <p>
          الصنف: <strong>{row.productName}</strong>
        </p>
        <p className="muted">الرصيد الدفتري الحالي: {row.stock} وحدة</p>
        <label className="field">
          <span>مقدار التعديل (+ للزيادة، - للخصم والعجز)</span>
          <input
            inputMode="decimal"
            required
            value={adjustAmount}
            onChange={(e) => slice.set({ adjustAmount: e.target.value })}
          />
        </label>
        <label className="field">
          <span>سبب التسوية الدفترية (إلزامي للرقابة)</span>
          <textarea required value={adjustReason} onChange={(e) => slice.set({ adjustReason: e.target.value })} />
        </label>
        <div className="choices">
          {ADJUST_CHIPS.map((chip) => (
            <button
              key={chip}
              type="button"
              className={`chip ${adjustReason === chip ? "is-selected" : ""}`}
              aria-pressed={adjustReason === chip}
              onClick={() => slice.set({ adjustReason: chip })}
            >
              {chip}
            </button>
          ))}
        </div>
        <DialogActions onCancel={close} submit="حفظ وترحيل التسوية" disabled={busy} />
      </form>
    </Dialog>
  );
}

export function InventoryScreen() {
  const slice = useShellSlices().stock;
  const { inventory, categoryId, onlyLowStock, adjusting } = useStock(slice);
  const { categories } = useCatalog();
  const { can } = usePermissions();
  const { setError } = useActions();
  const allowed = can("INVENTORY");

  const reload = () => stockLoads(slice).inventory().catch((reason) => setError(message(reason)));
  const filter = (patch: { categoryId?: number | null; onlyLowStock?: boolean }) => {
    slice.set(patch);
    void reload();
  };

  return (
    <div className="screen inventory-screen">
      <header className="screen-header">
        <h1>حالة المخزون والأرصدة الدفترية</h1>
        <div className="row-actions">
          <label className="choice">
            <input type="checkbox" checked={onlyLowStock} onChange={(e) => filter({ onlyLowStock: e.target.checked })} />
            عرض النواقص فقط (أقل من حد الأمان)
          </label>
          <select
            aria-label="التصنيف"
            value={categoryId ?? ""}
            onChange={(e) => filter({ categoryId: e.target.value === "" ? null : Number(e.target.value) })}
          >
            <option value="">جميع التصنيفات</option>
            {categories.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
          <button type="button" className="button" onClick={() => void reload()}>
            تحديث
          </button>
        </div>
      </header>

      {inventory.length === 0 ? (
        <EmptyState>لا توجد أصناف مطابقة للبحث المحدد.</EmptyState>
      ) : (
        <table className="table">
          <thead>
            <tr>
              <th>الصنف</th>
              <th>التصنيف</th>
              <th>سعر البيع</th>
              <th>الرصيد الحالي</th>
              <th>حد الأمان</th>
              <th>الحالة</th>
              <th>إجراءات</th>
            </tr>
          </thead>
          <tbody>
            {inventory.map((row) => {
              const state = stockState(row);
              return (
                <tr key={row.productId} data-product={row.productName}>
                  <td>
                    {row.productName}
                    {row.barcode && <div className="muted mono">{row.barcode}</div>}
                  </td>
                  <td>{row.categoryName}</td>
                  <td className="mono">{moneyText(row.sellingPriceCents)}</td>
                  <td>
                    <span className={`badge tone-${state.tone} mono`}>{row.stock}</span>
                  </td>
                  <td className="mono">{row.lowStockThreshold}</td>
                  <td>{state.label}</td>
                  <td>
                    {allowed ? (
                      <button
                        type="button"
                        className="button button-small"
                        onClick={() => slice.set({ adjusting: row, adjustAmount: "", adjustReason: "" })}
                      >
                        تسوية الرصيد
                      </button>
                    ) : (
                      <span className="muted">مقتصر على المدير</span>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {adjusting && <AdjustDialog row={adjusting} />}
    </div>
  );
}
