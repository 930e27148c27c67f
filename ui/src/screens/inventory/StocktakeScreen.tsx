// Stocktake sessions: a snapshot of the book stock, counts saved product by product, and the
// finalisation that posts the differences to the ledger.
import { Figure } from "../../shell/forms/Figure";
import type { FormEvent } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { DialogActions } from "../../shell/forms/FormParts";
import { errorText as message, useWrite } from "../../shell/forms/useWrite";
import { amountText, formatStamp } from "../../shell/format";
import { useActions, usePermissions, useShellSlices } from "../../shell/state/AppState";
import {
  countNotice,
  countValue,
  signed,
  signedTone,
  STAMP_FIELDS,
  type StocktakeItem,
  type StocktakeSession,
} from "./stockRules";
import { stockLoads, useStock } from "./stockStore";

const stamp = (text: string) => formatStamp(text, STAMP_FIELDS);
const isCommitted = (s: StocktakeSession) => s.status === "COMMITTED";

function NewSessionDialog() {
  const slice = useShellSlices().stock;
  const { newSessionNotes } = useStock(slice);
  const { setStatusNotice } = useActions();
  const { busy, run } = useWrite();
  const close = () => slice.set({ isNewSessionOpen: false });

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const notes = newSessionNotes.trim();
    void run(async () => {
      const session = await api.createStocktakeSession<StocktakeSession>(notes === "" ? {} : { notes });
      setStatusNotice(`تم إنشاء جلسة الجرد رقم #${session.id} بنجاح مع لقطة الكميات الدفترية.`);
      slice.set({ isNewSessionOpen: false, newSessionNotes: "" });
      const loads = stockLoads(slice);
      loads.open(session);
      await loads.sessions();
    });
  };

  return (
    <Dialog title="بدء جلسة جرد دوري جديدة" onClose={close}>
      <form className="form" noValidate onSubmit={submit}>
        <p className="muted">
          سيقوم النظام بأخذ لقطة فورية (Snapshot) لأرصدة جميع الأصناف الحالية لحساب الفروقات أثناء العد الفعلي.
        </p>
        <label className="field">
          <span>ملاحظات الجلسة (اختياري)</span>
          <textarea value={newSessionNotes} onChange={(e) => slice.set({ newSessionNotes: e.target.value })} />
        </label>
        <DialogActions onCancel={close} submit="بدء الجلسة الآن" disabled={busy} />
      </form>
    </Dialog>
  );
}

function FinalizeDialog({ session }: { session: StocktakeSession }) {
  const slice = useShellSlices().stock;
  const { setStatusNotice, loadCatalog } = useActions();
  const { busy, run } = useWrite();
  const close = () => slice.set({ isFinalizeOpen: false });

  const confirm = (e: FormEvent) => {
    e.preventDefault();
    void run(async () => {
      const done = await api.finalizeStocktake<StocktakeSession>({ sessionId: session.id });
      const loads = stockLoads(slice);
      loads.open(done);
      slice.set({ isFinalizeOpen: false });
      setStatusNotice(`تم اعتماد وترحيل جلسة الجرد #${done.id} بنجاح وتسجيل حركات التسوية في السجل الدفتري.`);
      void loadCatalog();
      await loads.sessions();
    });
  };

  return (
    <Dialog title="تأكيد اعتماد وترحيل الجرد الدوري" onClose={close}>
      <form className="form" noValidate onSubmit={confirm}>
        <p>أنت على وشك اعتماد وترحيل جلسة الجرد رقم #{session.id}.</p>
        <p className="text-alert">
          <strong>تنبيه مالي ورقابي:</strong> سيتم تسجيل فروقات الجرد تلقائياً في السجل الدفتري للمخزون (Ledger) وتعديل
          أرصدة الأصناف الفعلية فوراً. هذا الإجراء نهائي ولا يمكن التراجع عنه.
        </p>
        <DialogActions onCancel={close} submit="تأكيد الترحيل والاعتماد" disabled={busy} danger />
      </form>
    </Dialog>
  );
}

function SessionItems({ session, canCount }: { session: StocktakeSession; canCount: boolean }) {
  const slice = useShellSlices().stock;
  const { counts } = useStock(slice);
  const { setError, setStatusNotice } = useActions();
  const { busy, run } = useWrite();
  const draft = !isCommitted(session);

  const saveCount = (item: StocktakeItem) => {
    const checked = countValue(counts[item.productId] ?? "");
    if ("error" in checked) {
      setError(checked.error);
      return;
    }
    void run(async () => {
      const saved = await api.recordStocktakeCount<StocktakeItem>({
        sessionId: session.id,
        productId: item.productId,
        physicalQuantity: checked.value,
      });
      const open = slice.get().openSession;
      if (open?.id === session.id)
        slice.set({
          openSession: { ...open, items: open.items.map((i) => (i.productId === saved.productId ? saved : i)) },
        });
      setStatusNotice(countNotice(saved));
    });
  };

  return (
    <table className="table">
      <thead>
        <tr>
          <th>الصنف</th>
          <th>الرصيد الدفتري</th>
          <th>الكمية الفعلية</th>
          <th>الفارق</th>
          <th>تكلفة الوحدة</th>
          <th>قيمة الفرق</th>
          {draft && <th>إجراء</th>}
        </tr>
      </thead>
      <tbody>
        {session.items.map((item) => {
          const tone = `text-${signedTone(item.variance)}`;
          return (
            <tr key={item.productId} data-product={item.productName}>
              <td>{item.productName}</td>
              <td className="mono">{item.systemQuantity}</td>
              <td>
                {draft ? (
                  <input
                    inputMode="decimal"
                    className="count-input"
                    aria-label={`الكمية الفعلية: ${item.productName}`}
                    value={counts[item.productId] ?? ""}
                    onChange={(e) => slice.set({ counts: { ...slice.get().counts, [item.productId]: e.target.value } })}
                  />
                ) : (
                  <span className="mono">{item.physicalQuantity}</span>
                )}
              </td>
              <td className={tone}>
                <Figure>{signed(item.variance)}</Figure>
              </td>
              <td className="mono">{amountText(item.unitCostCents)} ج.م</td>
              <td className={tone}>
                <Figure cents={item.variance * item.unitCostCents} /> ج.م
              </td>
              {draft && (
                <td>
                  <button
                    type="button"
                    className="button button-small"
                    disabled={busy || !canCount}
                    onClick={() => saveCount(item)}
                  >
                    حفظ العد
                  </button>
                </td>
              )}
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

export function StocktakeScreen() {
  const slice = useShellSlices().stock;
  const { sessions, openSession, isNewSessionOpen, isFinalizeOpen } = useStock(slice);
  const { can } = usePermissions();
  const { setError } = useActions();
  const allowed = can("STOCKTAKE");

  const select = (id: number) =>
    api.getStocktakeSession<StocktakeSession>(id).then(
      (session) => stockLoads(slice).open(session),
      (reason) => setError(message(reason)),
    );

  return (
    <div className="screen">
      <div className="stocktake-screen">
        <aside className="panel">
          <div className="screen-header">
            <h2>جلسات الجرد الدوري</h2>
            {allowed && (
              <button type="button" className="button button-primary" onClick={() => slice.set({ isNewSessionOpen: true })}>
                + جلسة جديدة
              </button>
            )}
          </div>
          {sessions.length === 0 ? (
            <p className="muted">لا توجد جلسات جرد سابقة.</p>
          ) : (
            <ul className="stocktake-sessions">
              {sessions.map((s) => (
                <li key={s.id}>
                  <button
                    type="button"
                    className={`button ${openSession?.id === s.id ? "is-selected" : ""}`}
                    onClick={() => void select(s.id)}
                  >
                    <span>
                      <strong>جلسة #{s.id}</strong>{" "}
                      <span className={`badge ${isCommitted(s) ? "tone-ok" : "tone-warn"}`}>
                        {isCommitted(s) ? "معتمدة ومرحلة" : "مسودة قيد الحصر"}
                      </span>
                    </span>
                    <small className="muted">{stamp(s.startedAt)}</small>
                    {s.notes && <small className="one-line">{s.notes}</small>}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </aside>
        <section className="panel">
          {openSession === null ? (
            <div className="empty-state">
              <h2>حدد جلسة جرد للاستعراض أو العد</h2>
              <p className="muted">
                يمكنك اختيار جلسة سابقة من القائمة الجانبية أو الضغط على "+ جلسة جديدة" لبدء عملية جرد فعلي معتمدة على
                رصيد المخزون اللحظي.
              </p>
            </div>
          ) : (
            <>
              <header className="screen-header">
                <div>
                  <h2>
                    جلسة الجرد رقم #{openSession.id}{" "}
                    <span className={`badge ${isCommitted(openSession) ? "tone-ok" : "tone-warn"}`}>
                      {isCommitted(openSession) ? "معتمدة ومرحلة" : "مسودة جارية"}
                    </span>
                  </h2>
                  <p className="muted">
                    بدأت في: {stamp(openSession.startedAt)}
                    {isCommitted(openSession) && openSession.committedAt && ` • تم الاعتماد: ${stamp(openSession.committedAt)}`}
                    {openSession.notes && ` • ملاحظات: ${openSession.notes}`}
                  </p>
                </div>
                {!isCommitted(openSession) && allowed && (
                  <button type="button" className="button button-primary" onClick={() => slice.set({ isFinalizeOpen: true })}>
                    اعتماد وترحيل الجرد للمخزون
                  </button>
                )}
              </header>
              <SessionItems session={openSession} canCount={allowed} />
            </>
          )}
        </section>
      </div>
      {isNewSessionOpen && <NewSessionDialog />}
      {isFinalizeOpen && openSession && <FinalizeDialog session={openSession} />}
    </div>
  );
}
