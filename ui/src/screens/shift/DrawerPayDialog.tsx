// Cash that leaves the drawer outside a sale: a payment to a supplier or a withdrawal by the
// owner, booked on the shift open now or, by an owner or manager, on an earlier one.
import { useEffect, useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import type { SupplierDto } from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { AmountRead } from "../../shell/forms/AmountRead";
import { amountText, formatStamp, parseMoneyCents } from "../../shell/format";
import { useActions, usePermissions, useShellSlices, useShiftUi } from "../../shell/state/AppState";
import { errorText as message, useBusyAction } from "../../shell/useBusyAction";
import { supplierFilterArgs } from "../purchasing/purchasingStore";


interface ShiftOption {
  id: number;
  cashier: string;
  closedAt: string | null;
  status: "OPEN" | "CLOSED";
  // Closed shifts whose close was counted only.
  varianceCents: number | null;
}

function newKey(now = Date.now()) {
  let tail = "";
  while (tail.length < 6) tail += Math.floor(Math.random() * 36).toString(36);
  return `drawer-${now}-${tail}`;
}

function varianceText(cents: number | null) {
  if (cents === null || cents === 0) return "";
  return cents < 0 ? ` · عجز ${amountText(-cents)}` : ` · زيادة ${amountText(cents)}`;
}

function closedText(stamp: string) {
  const text = formatStamp(stamp, { day: "numeric", month: "short", hour: "numeric", minute: "2-digit", hour12: true });
  return text === stamp ? stamp.slice(0, 16) : text;
}

export function DrawerPayDialog() {
  const { drawerPayMode: mode } = useShiftUi();
  const slices = useShellSlices();
  const { can, canManage } = usePermissions();
  const { setError, loadActiveShift } = useActions();
  const [suppliers, setSuppliers] = useState<SupplierDto[]>([]);
  const [options, setOptions] = useState<ShiftOption[]>([]);
  const [supplierName, setSupplierName] = useState("");
  const [takenBy, setTakenBy] = useState("");
  const [amount, setAmount] = useState("");
  const [notes, setNotes] = useState("");
  const [shiftId, setShiftId] = useState("");
  // One payment per confirmation, however often it is pressed.
  const { busy, run } = useBusyAction();
  const [key] = useState(() => newKey());

  useEffect(() => {
    let alive = true;
    api.listSuppliers().then(
      (list) => alive && setSuppliers(list.filter((s) => s.isActive)),
      () => undefined,
    );
    if (canManage)
      api.drawerShiftOptions<ShiftOption[]>().then(
        (list) => alive && setOptions(list),
        (reason) => alive && setError(message(reason)),
      );
    return () => {
      alive = false;
    };
  }, [canManage, setError]);

  const close = () => slices.shiftUi.set({ isDrawerPayOpen: false });
  const setMode = (drawerPayMode: "supplier" | "owner") => slices.shiftUi.set({ drawerPayMode });
  const cents = parseMoneyCents(amount) ?? 0;
  const typed = supplierName.trim();
  const matched = suppliers.find((s) => s.name.trim().toLowerCase() === typed.toLowerCase()) ?? null;
  const chosen = options.find((o) => String(o.id) === shiftId) ?? null;
  const onClosed = chosen !== null && chosen.status === "CLOSED";
  const canSubmit = cents > 0 && (mode === "owner" || typed !== "");
  const orNull = (text: string) => (text.trim() === "" ? null : text.trim());

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!canSubmit) return;
    const shift = shiftId === "" ? null : Number(shiftId);
    await run(async () => {
      let text: string;
      if (mode === "owner") {
        const r = await api.drawerOwnerWithdrawal<{ amountCents: number }>({
          amountCents: cents,
          takenBy: orNull(takenBy),
          notes: orNull(notes),
          shiftId: shift,
        });
        text = `اتسجل سحب للمالك: ${amountText(r.amountCents)} ج.م من الدرج`;
        text += onClosed ? ` على الوردية #${shift} (الفرق اتعدّل).` : ". هيظهر في تقفيل الوردية في سطر لوحده.";
      } else {
        const r = await api.drawerPaySupplier<{ amountCents: number; supplierName: string }>({
          supplierId: matched ? matched.id : null,
          supplierName: matched ? null : typed,
          amountCents: cents,
          notes: orNull(notes),
          shiftId: shift,
          idempotencyKey: key,
        });
        text = `اتسجل: ${amountText(r.amountCents)} ج.م من الدرج لـ «${r.supplierName}»`;
        text += onClosed ? ` على الوردية #${shift} (العجز اتعدّل).` : ". مش هتطلع عجز في التقفيل.";
        text += " لما تدخل فاتورة المورد استلمها واربطها بالدفعة دي.";
      }
      close();
      void loadActiveShift();
      // A payment may have added the supplier it names; the suppliers screen keeps its filter.
      api.listSuppliers(supplierFilterArgs(slices.purchasing.get())).then(
        (list) => slices.records.set({ suppliers: list }),
        () => undefined,
      );
      return text;
    });
  };

  return (
    <Dialog title={mode === "owner" ? "سحب للمالك من الدرج" : "دفع لمورد من الدرج"} onClose={close}>
      <form noValidate className="form" onSubmit={submit}>
        <div className="segmented" role="group">
          <button type="button" className={`choice ${mode === "supplier" ? "is-selected" : ""}`} aria-pressed={mode === "supplier"} onClick={() => setMode("supplier")}>
            دفع لمورد
          </button>
          <button type="button" className={`choice ${mode === "owner" ? "is-selected" : ""}`} aria-pressed={mode === "owner"} onClick={() => setMode("owner")}>
            سحب للمالك
          </button>
        </div>
        {mode === "owner" ? (
          <label className="field">
            <span>مين أخد الفلوس؟ (اختياري — لو فاضي: المالك)</span>
            <input maxLength={100} placeholder="المالك" value={takenBy} onChange={(e) => setTakenBy(e.target.value)} />
          </label>
        ) : (
          <label className="field">
            <span>المورد</span>
            <input maxLength={100} required list="drawer-suppliers" value={supplierName} onChange={(e) => setSupplierName(e.target.value)} />
            <datalist id="drawer-suppliers">
              {suppliers.map((s) => (
                <option key={s.id} value={s.name} />
              ))}
            </datalist>
            {typed !== "" && !matched && can("SUPPLIERS") && <small className="muted">مورد جديد: هيتضاف باسم «{typed}».</small>}
          </label>
        )}
        <label className="field">
          <span>المبلغ (ج.م)</span>
          <input inputMode="decimal" required value={amount} onChange={(e) => setAmount(e.target.value)} />
        </label>
        <AmountRead text={amount} label="المبلغ" />
        <label className="field">
          <span>ملاحظة (اختياري)</span>
          <input maxLength={300} value={notes} onChange={(e) => setNotes(e.target.value)} />
        </label>
        {canManage && options.length > 0 && (
          <label className="field">
            <span>من درج أنهي وردية؟</span>
            <select value={shiftId} onChange={(e) => setShiftId(e.target.value)}>
              <option value="">الوردية المفتوحة دلوقتي</option>
              {options.map((o) => (
                <option key={o.id} value={String(o.id)}>
                  {`#${o.id} · ${o.cashier} · ${o.status === "OPEN" ? "مفتوحة" : `متقفلة ${closedText(o.closedAt ?? "")}`}`}
                  {varianceText(o.varianceCents)}
                </option>
              ))}
            </select>
            {onClosed && <small className="muted">الوردية دي متقفلة: الحركة هتتسجل عليها ويتعدّل المتوقع في الدرج، فالعجز اللي كان بسببها هيروح.</small>}
          </label>
        )}
        <div className="dialog-actions">
          <button type="button" className="button" onClick={close}>
            إلغاء
          </button>
          <button type="submit" className="button button-primary" disabled={!canSubmit || busy}>
            {busy ? "جاري التسجيل…" : `سجّل${cents > 0 ? ` ${amountText(cents)} ج.م` : ""}`}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
