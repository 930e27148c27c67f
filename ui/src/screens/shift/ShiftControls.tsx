// The shift in the header (the open shift, another cashier's, or the way to open one), the
// dialog that opens a shift with its float, and the one that closes it with the drawer and the
// material counts and then shows the reconciliation.
import { useEffect, useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { amountField, amountInput, amountPlain, amountText } from "../../shell/format";
import { AmountRead } from "../../shell/forms/AmountRead";
import { Figure } from "../../shell/forms/Figure";
import { useActions, useSession, useShellSlices, useShifts, useShiftUi } from "../../shell/state/AppState";
import { DrawerPayDialog } from "./DrawerPayDialog";
import {
  closeRequest,
  COUNTED_LABEL,
  countedCents,
  countUnit,
  handedToOwner,
  KEPT_LABEL,
  materialLine,
  totalSalesCents,
  type CloseForm,
  type MaterialToCount,
  type ShiftCloseSummary,
} from "./shiftClose";

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

interface DeviceShift {
  id: number;
  cashierId: number;
  cashierName?: string;
}

export function ShiftBlock() {
  const { activeShift, deviceShift } = useShifts();
  const slices = useShellSlices();
  const device = deviceShift as DeviceShift | null;
  const openDrawer = (mode: "supplier" | "owner") => slices.shiftUi.set({ drawerPayMode: mode, isDrawerPayOpen: true });
  if (activeShift) {
    const forOther = device !== null && device.id === activeShift.id;
    const name = `وردية مفتوحة #${activeShift.id}${forOther ? ` لـ ${device.cashierName ?? ""}` : ""}`;
    const float = `(${amountText(Number(activeShift.openingCashCents ?? 0))} ج.م عهدة)`;
    return (
      <div className="shift-block" data-shift={activeShift.id}>
        {/* The bar may shorten the shift's name, never its float: the tooltip keeps it whole. */}
        <span className="shift-state" title={`${name} ${float}`}>
          <span className="shift-name">{name}</span> <span className="shift-float">{float}</span>
        </span>
        <button
          type="button"
          className="button button-small"
          title="فلوس خرجت من الدرج لمورد (طلبات، سوبر ماركت…)"
          onClick={() => openDrawer("supplier")}
        >
          دفع لمورد
        </button>
        <button type="button" className="button button-small" title="فلوس المالك أخدها من الدرج" onClick={() => openDrawer("owner")}>
          سحب للمالك
        </button>
        <button type="button" className="button button-small button-danger" onClick={() => slices.shiftUi.set({ isCloseShiftModal: true })}>
          إغلاق الوردية
        </button>
      </div>
    );
  }
  if (device) {
    return (
      <div className="shift-block shift-warning" role="status">
        وردية #{device.id} لـ «{device.cashierName ?? ""}» لسه مفتوحة على الجهاز — لازم تتقفل الأول{" "}
        <span className="muted">(يقفلها صاحبها، أو المالك / المدير من حسابه)</span>
      </div>
    );
  }
  return (
    <div className="shift-block">
      <OpenShiftButton />
    </div>
  );
}

function OpenShiftButton() {
  const slices = useShellSlices();
  const open = () => {
    slices.shiftUi.set({ isOpenShiftModal: true, suggestedFloatNote: null, suggestingFloat: true });
    const before = slices.shiftUi.get().openingFloatEgp;
    api.shiftSuggestedFloat<number | null>().then(
      (cents) => {
        // A suggestion that comes after the cashier typed the float leaves what was typed.
        if (cents === null || cents === undefined || slices.shiftUi.get().openingFloatEgp !== before) {
          slices.shiftUi.set({ suggestingFloat: false });
          return;
        }
        slices.shiftUi.set({ openingFloatEgp: amountInput(cents), suggestedFloatNote: cents, suggestingFloat: false });
      },
      () => slices.shiftUi.set({ suggestingFloat: false }),
    );
  };
  return (
    <button type="button" className="button button-small button-primary" onClick={open}>
      فتح وردية جديدة
    </button>
  );
}

function OpenShiftDialog() {
  const { openingFloatEgp, suggestedFloatNote, suggestingFloat } = useShiftUi();
  const slices = useShellSlices();
  const session = useSession();
  const { setError, setStatusNotice, loadActiveShift } = useActions();
  const [busy, setBusy] = useState(false);
  const close = () => slices.shiftUi.set({ isOpenShiftModal: false });
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!session || busy) return;
    const float = amountField(openingFloatEgp, "عهدة البداية");
    if ("error" in float) {
      setError(float.error);
      return;
    }
    setBusy(true);
    try {
      const shift = await api.openShift(session.userId, float.cents);
      slices.shifts.set({ activeShift: shift });
      close();
      setStatusNotice(`تم فتح وردية جديدة #${shift.id} بعهدة ${amountText(float.cents)} ج.م`);
    } catch (reason) {
      setError(message(reason));
      close();
      void loadActiveShift();
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog title="فتح وردية جديدة" onClose={close}>
      <form noValidate className="form" onSubmit={submit}>
        {suggestedFloatNote !== null && (
          <p className="muted">
            ده اللي الوردية اللي فاتت سابته في الدرج ({amountText(suggestedFloatNote)} ج.م). لو عدّيت الدرج ولقيته مختلف، اكتب اللي لقيته.
          </p>
        )}
        <label className="field">
          <span>عهدة البداية (ج.م)</span>
          <input
            inputMode="decimal"
            required
            readOnly={suggestingFloat}
            aria-busy={suggestingFloat}
            value={openingFloatEgp}
            onChange={(e) => slices.shiftUi.set({ openingFloatEgp: e.target.value })}
          />
        </label>
        <AmountRead text={openingFloatEgp} label="عهدة البداية" />
        <div className="dialog-actions">
          <button type="button" className="button" onClick={close}>
            إلغاء
          </button>
          <button type="submit" className="button button-primary" disabled={busy}>
            تأكيد الفتح
          </button>
        </div>
      </form>
    </Dialog>
  );
}

const emptyForm = (): CloseForm => ({ actualCashEgp: "", handoverMode: "", floatKeptEgp: "", counts: {} });

function CloseShiftDialog() {
  const { activeShift, deviceShift } = useShifts();
  const slices = useShellSlices();
  const { setError, setStatusNotice } = useActions();
  const [form, setForm] = useState<CloseForm>(emptyForm);
  const [toCount, setToCount] = useState<MaterialToCount[] | null>(null);
  const [summary, setSummary] = useState<{ result: ShiftCloseSummary; floatKept: number } | null>(null);
  const [busy, setBusy] = useState(false);
  const [shift] = useState(activeShift);
  const device = deviceShift as DeviceShift | null;

  // The list to count is asked once per opening of the dialog.
  useEffect(() => {
    let alive = true;
    api.materialsToCount<MaterialToCount[]>().then(
      (list) => alive && setToCount(list),
      () => alive && setToCount([]),
    );
    return () => {
      alive = false;
    };
  }, []);

  const close = () => slices.shiftUi.set({ isCloseShiftModal: false });
  const openDrawer = (mode: "supplier" | "owner") => slices.shiftUi.set({ drawerPayMode: mode, isDrawerPayOpen: true });
  const counted = countedCents(form);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!shift || busy) return;
    const built = closeRequest(shift.id, form, toCount ?? []);
    if ("error" in built) {
      setError(built.error);
      return;
    }
    const { request } = built;
    setBusy(true);
    try {
      const result = await api.closeShift<ShiftCloseSummary>(
        request.shiftId,
        request.actualCashCents,
        request.floatKeptCents,
        request.materialCounts,
      );
      setSummary({ result, floatKept: request.floatKeptCents });
      slices.shifts.set({ activeShift: null, deviceShift: null });
      setStatusNotice(`تم إغلاق الوردية #${request.shiftId} بنجاح وترحيل الحسابات.`);
      api.printShiftReport(request.shiftId).catch(() => undefined);
    } catch (reason) {
      setError(message(reason));
    } finally {
      setBusy(false);
    }
  };

  if (summary) {
    return (
      <Dialog title="إغلاق الوردية وترحيل الدرج" onClose={close}>
        <Reconciliation summary={summary.result} floatKept={summary.floatKept} onClose={close} />
      </Dialog>
    );
  }
  const title =
    shift && device && device.id === shift.id
      ? `إغلاق الوردية وترحيل الدرج #${shift.id} · ${device.cashierName ?? ""}`
      : "إغلاق الوردية وترحيل الدرج";
  return (
    <Dialog title={title} onClose={close}>
      {/* The form's own checks speak in the order the cashier has to fix things. */}
      <form className="form" noValidate onSubmit={submit}>
        <p className="muted">
          اعدّ كل الفلوس اللي في الدرج (والعهدة اللي هتسيبها لبكرة معاهم). لو فلوس خرجت من الدرج ولسه مسجلتهاش، سجّلها الأول من{" "}
          <button type="button" className="button-link" onClick={() => openDrawer("supplier")}>
            دفع لمورد
          </button>{" "}
          أو{" "}
          <button type="button" className="button-link" onClick={() => openDrawer("owner")}>
            سحب للمالك
          </button>{" "}
          عشان متطلعش عجز. اللي المالك هياخده بعد العد (التسليم) متسجلوش هنا.
        </p>
        <label className="field">
          <span>{COUNTED_LABEL} (ج.م)</span>
          <input
            inputMode="decimal"
            required
            value={form.actualCashEgp}
            onChange={(e) => setForm({ ...form, actualCashEgp: e.target.value })}
          />
        </label>
        <AmountRead text={form.actualCashEgp} label={COUNTED_LABEL} />
        {toCount && toCount.length > 0 && (
          <fieldset className="close-materials">
            <legend>اعدّ الخامات دي وانت بتقفل:</legend>
            {toCount.map((m) => (
              <label key={m.rawMaterialId} className="field close-material">
                <span>{m.name}</span>
                <input
                  inputMode="decimal"
                  required
                  value={form.counts[m.rawMaterialId] ?? ""}
                  onChange={(e) => setForm({ ...form, counts: { ...form.counts, [m.rawMaterialId]: e.target.value } })}
                />
                <span className="muted">{countUnit(m.baseUnit)}</span>
              </label>
            ))}
          </fieldset>
        )}
        <fieldset className="close-handover">
          <legend>الفلوس دي هتعمل إيه؟</legend>
          <label className="choice">
            <input
              type="radio"
              name="handover"
              checked={form.handoverMode === "keep"}
              onChange={() => setForm({ ...form, handoverMode: "keep" })}
            />
            كلها هتفضل في الدرج <small className="muted">عهدة للوردية اللي بعدي</small>
          </label>
          <label className="choice">
            <input
              type="radio"
              name="handover"
              checked={form.handoverMode === "handed"}
              onChange={() => setForm({ ...form, handoverMode: "handed" })}
            />
            سلّمت للمالك دلوقتي <small className="muted">وسبت عهدة بس</small>
          </label>
        </fieldset>
        {form.handoverMode === "keep" && counted > 0 && (
          <p>الوردية اللي بعدك هتبدأ بعهدة {amountPlain(counted)} ج.م (كل اللي في الدرج).</p>
        )}
        {form.handoverMode === "handed" && (
          <>
            <label className="field">
              <span>{KEPT_LABEL} (ج.م)</span>
              <input
                inputMode="decimal"
                value={form.floatKeptEgp}
                onChange={(e) => setForm({ ...form, floatKeptEgp: e.target.value })}
              />
            </label>
            <AmountRead text={form.floatKeptEgp} label={KEPT_LABEL} />
            {counted > 0 && handedToOwner(form) !== null && (
              <p>اتسلّم للمالك: {handedToOwner(form)} ج.م. اتأكد إنها خرجت من الدرج فعلًا.</p>
            )}
          </>
        )}
        <div className="dialog-actions">
          <button type="button" className="button" onClick={close}>
            إلغاء
          </button>
          <button type="submit" className="button button-danger" disabled={busy}>
            تأكيد إغلاق الوردية
          </button>
        </div>
      </form>
    </Dialog>
  );
}

function Row({ label, cents, tone, name }: { label: string; cents: number; tone?: string; name?: string }) {
  return (
    <div className={`recon-row ${tone ?? ""}`} data-row={name}>
      <span>{label}</span>
      <span>
        <Figure cents={cents} /> ج.م
      </span>
    </div>
  );
}

function Reconciliation({ summary: s, floatKept, onClose }: { summary: ShiftCloseSummary; floatKept: number; onClose(): void }) {
  const { setError, setStatusNotice } = useActions();
  const variance = s.varianceCents < 0 ? "tone-alert" : s.varianceCents > 0 ? "tone-ok" : "";
  const print = () =>
    api.printShiftReport(s.shiftId).then(
      () => setStatusNotice(`تقرير وردية #${s.shiftId} اتبعت للطابعة.`),
      (reason) => setError(message(reason)),
    );
  return (
    <div className="reconciliation">
      <p>تم إغلاق الوردية وترحيل السجلات بنجاح. وفيما يلي التقرير المالي المطابق:</p>
      <Row label="عهدة البداية:" cents={s.openingCashCents} name="opening" />
      <Row label="+ مبيعات الكاش:" cents={s.cashSalesCents} name="cashSales" />
      <Row label="+ إيداعات الدرج:" cents={s.cashPayInsCents} name="payIns" />
      <Row label="- دفع لموردين ومصروفات:" cents={s.cashPayOutsCents} name="payOuts" />
      {s.cashDropsCents > 0 && <Row label="- سحب للمالك:" cents={s.cashDropsCents} name="drops" />}
      <Row label="- مرتجعات كاش:" cents={s.cashRefundsCents} name="refunds" />
      <Row label="النقد المتوقع بالدرج:" cents={s.expectedCashCents} name="expected" />
      <Row label="النقد الفعلي المعدود:" cents={s.actualCashCents} name="actual" />
      {floatKept > 0 && (
        <>
          <Row label="متروك في الدرج للوردية الجاية:" cents={floatKept} name="kept" />
          <Row label="اتسلّم للمالك:" cents={s.actualCashCents - floatKept} name="handed" />
        </>
      )}
      <Row label="فارق العهدة (عجز / زيادة):" cents={s.varianceCents} tone={variance} name="variance" />
      {s.materialCounts.length > 0 && (
        <div className="recon-materials">
          <p>عدّ الخامات (المعدود قصاد المفروض بعد المبيعات):</p>
          {s.materialCounts.map((m) => (
            <div
              key={m.rawMaterialId}
              className={`recon-row ${m.diffMilli < 0 ? "tone-alert" : m.diffMilli > 0 ? "tone-ok" : ""}`}
              data-material={m.name}
            >
              <span>{m.name}</span>
              <span>{materialLine(m)}</span>
            </div>
          ))}
        </div>
      )}
      {s.failedCheckouts > 0 && (
        <p className="tone-alert">
          في الوردية دي {s.failedCheckouts} محاولة بيع فشلت (ما اتسجلتش ومفيش وصل اتطبع لها). لو الزبون دفع فيها، فلوسها في الدرج ومش في الحساب.
        </p>
      )}
      <div className="recon-tiles">
        <Row label="مبيعات البطاقات (فيزا)" cents={s.cardSalesCents} name="card" />
        <Row label="مبيعات التحويلات" cents={s.transferSalesCents} name="transfer" />
        <Row label="فودافون كاش / محافظ" cents={s.walletSalesCents} name="wallet" />
        <Row label="إنستاباي" cents={s.instapaySalesCents} name="instapay" />
        {s.balanceSalesCents > 0 && <Row label="رصيد مدفوع مقدمًا" cents={s.balanceSalesCents} name="balance" />}
        {s.topupCashCents + s.topupOtherCents > 0 && (
          <div className="recon-row" data-row="topups">
            <span>شحن رصيد (مش مبيعات)</span>
            <span>
              {amountText(s.topupCashCents)} كاش · {amountText(s.topupOtherCents)} تحويل
            </span>
          </div>
        )}
      </div>
      <div className="recon-row recon-total" data-row="totalSales">
        <span>
          إجمالي المبيعات (كل طرق الدفع) <small className="muted">للمعرفة بس — الدرج فيه الكاش بس</small>
        </span>
        <span>{amountPlain(totalSalesCents(s))}</span>
      </div>
      <div className="dialog-actions">
        <button type="button" className="button" onClick={() => void print()}>
          طباعة تقرير الوردية
        </button>
        <button type="button" className="button button-primary" onClick={onClose}>
          إغلاق التقرير
        </button>
      </div>
    </div>
  );
}

// The shift's dialogs, over whatever screen is open.
export function ShiftDialogs() {
  const { isOpenShiftModal, isCloseShiftModal, isDrawerPayOpen } = useShiftUi();
  const session = useSession();
  if (!session) return null;
  return (
    <>
      {isOpenShiftModal && <OpenShiftDialog />}
      {isCloseShiftModal && <CloseShiftDialog />}
      {isDrawerPayOpen && <DrawerPayDialog />}
    </>
  );
}
