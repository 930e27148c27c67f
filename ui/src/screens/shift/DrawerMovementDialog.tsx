// Cash put into the drawer or taken to the safe on the active shift, outside a sale; the
// expenses screen's drawer section opens these.
import { useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { DialogActions } from "../../shell/forms/FormParts";
import { formatMoney } from "../../shell/format";
import { useActions, useShifts } from "../../shell/state/AppState";

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

export type DrawerMovementKind = "payIn" | "drop";

// The whole text must be a number; the first comma reads as the decimal point.
export function movementCents(text: string): number | null {
  const normalised = text.trim().replace(",", ".");
  if (normalised === "" || !/^[+-]?(\d+\.?\d*|\.\d+)$/.test(normalised)) return null;
  const value = Number(normalised);
  if (!Number.isFinite(value) || value <= 0) return null;
  return Math.round(value * 100);
}

const TEXTS = {
  payIn: { title: "إيداع في الدرج", done: (a: string) => `تم إيداع ${a} في الدرج.` },
  drop: { title: "سحب من الدرج للخزنة", done: (a: string) => `تم سحب ${a} من الدرج للخزنة.` },
} as const;

export function DrawerMovementDialog({ kind, onClose, onDone }: { kind: DrawerMovementKind; onClose(): void; onDone?(): void }) {
  const { activeShift } = useShifts();
  const { setError, setStatusNotice, loadActiveShift } = useActions();
  const [amount, setAmount] = useState("");
  const [reason, setReason] = useState("");
  const [busy, setBusy] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !activeShift) return;
    const cents = movementCents(amount);
    if (cents === null) {
      setError("المبلغ يجب أن يكون رقمًا أكبر من صفر.");
      return;
    }
    if (reason.trim() === "") {
      setError("اكتب السبب.");
      return;
    }
    setBusy(true);
    try {
      const input = { shiftId: activeShift.id, amountCents: cents, reason: reason.trim() };
      await (kind === "payIn" ? api.recordDrawerPayIn(input) : api.recordDrawerCashDrop(input));
      onClose();
      setStatusNotice(TEXTS[kind].done(formatMoney(cents)));
      void loadActiveShift();
      onDone?.();
    } catch (reason) {
      setError(message(reason));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog title={TEXTS[kind].title} onClose={onClose}>
      <form noValidate className="form" onSubmit={submit}>
        <label className="field">
          <span>المبلغ (ج.م)</span>
          <input inputMode="decimal" value={amount} onChange={(e) => setAmount(e.target.value)} />
        </label>
        <label className="field">
          <span>السبب</span>
          <input maxLength={200} value={reason} onChange={(e) => setReason(e.target.value)} />
        </label>
        <DialogActions onCancel={onClose} submit="تأكيد" disabled={busy} />
      </form>
    </Dialog>
  );
}

// The expenses screen's "درج الكاشير" section: both movements, closed without an active shift.
export function DrawerSection({ busy = false, onDone }: { busy?: boolean; onDone?(): void }) {
  const { activeShift } = useShifts();
  const [open, setOpen] = useState<DrawerMovementKind | null>(null);
  const disabled = !activeShift || busy;
  return (
    <section className="form-section drawer-section" aria-label="درج الكاشير">
      <h2>درج الكاشير</h2>
      <div className="row-actions">
        <button type="button" className="button" disabled={disabled} onClick={() => setOpen("payIn")}>
          إيداع في الدرج
        </button>
        <button type="button" className="button" disabled={disabled} onClick={() => setOpen("drop")}>
          سحب للخزنة
        </button>
      </div>
      {!activeShift && <p className="muted">افتح وردية من نقطة البيع الأول.</p>}
      {open && <DrawerMovementDialog kind={open} onClose={() => setOpen(null)} onDone={onDone} />}
    </section>
  );
}
