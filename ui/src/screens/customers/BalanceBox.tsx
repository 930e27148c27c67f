// The prepaid balance on the customers screen: the store-wide line with the owner's top-up
// bonus, and the selected customer's box with top-up, corrections, cash-out and history.
import { useCallback, useEffect, useState } from "react";
import * as api from "../../shell/commands";
import { amountText, notANumber } from "../../shell/format";
import { Figure } from "../../shell/forms/Figure";
import { useActions } from "../../shell/state/AppState";
import { errorText, useBusyAction, useMounted } from "../../shell/useBusyAction";
import { openWhatsAppMessage, type WhatsAppLink } from "../../shell/whatsapp";
import {
  balanceCents,
  historyLine,
  historyTime,
  integerField,
  minimumText,
  TOP_UP_METHODS,
  topUpNotice,
  type BalanceEntry,
  type BalanceSettings,
  type Customer,
  type TopUpResult,
} from "./customerText";

export function BalanceSummary({ refreshKey, isOwner }: { refreshKey: number; isOwner: boolean }) {
  const { setError, setStatusNotice } = useActions();
  const [outstanding, setOutstanding] = useState<number | null>(null);
  const [settings, setSettings] = useState<BalanceSettings | null>(null);
  const [minimum, setMinimum] = useState("");
  const mounted = useMounted();

  useEffect(() => {
    api.balanceOutstanding<number>().then(
      (cents) => mounted.current && setOutstanding(cents),
      (reason) => mounted.current && setError(errorText(reason)),
    );
  }, [refreshKey, setError, mounted]);

  useEffect(() => {
    api.balanceSettings<BalanceSettings>().then(
      (s) => {
        if (!mounted.current) return;
        setSettings(s);
        setMinimum(minimumText(s.bonusMinCents));
      },
      (reason) => mounted.current && setError(errorText(reason)),
    );
  }, [setError, mounted]);

  const save = async (next: BalanceSettings) => {
    try {
      const saved = await api.setBalanceSettings<BalanceSettings>({ ...next });
      if (!mounted.current) return;
      setSettings(saved);
      setStatusNotice("اتحفظ بونص الشحن.");
    } catch (reason) {
      setError(errorText(reason));
    }
  };

  return (
    <div className="balance-summary inline-row">
      <span data-outstanding>
        الرصيد المدفوع مقدمًا على المحل للعملاء: {outstanding === null ? "…" : amountText(outstanding)} ج.م
      </span>
      {isOwner && settings && (
        <span className="inline-row">
          <span>بونص الشحن</span>
          <input
            inputMode="decimal"
            aria-label="نسبة بونص الشحن"
            value={settings.bonusPercent}
            onChange={(e) => setSettings({ ...settings, bonusPercent: integerField(e.target.value) })}
            onBlur={() => void save(settings)}
          />
          <span>% لو شحن</span>
          <input
            inputMode="decimal"
            placeholder="أي مبلغ"
            aria-label="أقل مبلغ للبونص"
            value={minimum}
            onChange={(e) => setMinimum(e.target.value)}
            onBlur={() => {
              const bonusMinCents = balanceCents(minimum);
              if (bonusMinCents === null) setError(notANumber("أقل مبلغ للبونص"));
              else void save({ ...settings, bonusMinCents });
            }}
          />
          <span>ج.م أو أكتر</span>
        </span>
      )}
    </div>
  );
}

export function BalanceBox({
  customer,
  isManager,
  isOwner,
  onChanged,
}: {
  customer: Customer;
  isManager: boolean;
  isOwner: boolean;
  onChanged(): Promise<void>;
}) {
  const { setError, setStatusNotice } = useActions();
  const [history, setHistory] = useState<BalanceEntry[]>([]);
  const [amount, setAmount] = useState("");
  const [method, setMethod] = useState("CASH");
  const [correction, setCorrection] = useState({ amount: "", note: "" });
  const mounted = useMounted();
  const balance = customer.balanceCents ?? 0;

  const loadHistory = useCallback(async () => {
    const rows = await api.balanceHistory<BalanceEntry[]>(customer.id);
    if (mounted.current) setHistory(rows);
  }, [customer.id, mounted]);

  useEffect(() => {
    loadHistory().catch((reason) => mounted.current && setError(errorText(reason)));
  }, [loadHistory, setError, mounted]);

  // Every action yields its notice; the history and the customer are read again afterwards.
  const afterAction = useCallback(async () => {
    await loadHistory();
    await onChanged();
  }, [loadHistory, onChanged]);
  const { busy, run: act } = useBusyAction(afterAction);

  const topUp = () =>
    act(async () => {
      const cents = balanceCents(amount);
      if (cents === null || cents <= 0) throw new Error("اكتب مبلغ الشحن.");
      const result = await api.balanceTopUp<TopUpResult>(customer.id, cents, method);
      setAmount("");
      return topUpNotice(result);
    });

  const correct = (sign: 1 | -1) =>
    act(async () => {
      const cents = balanceCents(correction.amount);
      if (cents === null || cents <= 0) throw new Error("اكتب المبلغ.");
      const now = await api.balanceAdjust<number>(customer.id, sign * cents, correction.note);
      setCorrection({ amount: "", note: "" });
      return `اتعدّل الرصيد. بقى ${amountText(now)} ج.م.`;
    });

  const cashOut = () =>
    act(async () => {
      const cents = balanceCents(correction.amount);
      if (cents === null || cents <= 0) throw new Error("اكتب المبلغ اللي هيرجع كاش.");
      if (!window.confirm(`ترجّع ${amountText(cents)} ج.م كاش من الدرج للعميل؟`)) return "اتلغى.";
      const now = await api.balanceCashOut<number>(customer.id, cents, correction.note);
      setCorrection({ amount: "", note: "" });
      return `اترد ${amountText(cents)} ج.م كاش. الرصيد بقى ${amountText(now)} ج.م.`;
    });

  return (
    <section className="balance-box" aria-label="الرصيد المدفوع مقدمًا">
      <div className="line-split">
        <span>الرصيد المدفوع مقدمًا</span>
        <strong data-balance>{amountText(balance)} ج.م</strong>
      </div>
      <div className="inline-row">
        <input placeholder="المبلغ" inputMode="decimal" value={amount} onChange={(e) => setAmount(e.target.value)} />
        <select aria-label="الزبون دفع إزاي" value={method} onChange={(e) => setMethod(e.target.value)}>
          {TOP_UP_METHODS.map((m) => (
            <option key={m.key} value={m.key}>
              {m.label}
            </option>
          ))}
        </select>
        <button type="button" className="button button-primary" disabled={busy} onClick={() => void topUp()}>
          شحن
        </button>
        <button
          type="button"
          className="button"
          title="ابعتله رصيده على واتساب"
          onClick={() =>
            void openWhatsAppMessage(api.whatsappCustomer<WhatsAppLink>(customer.id, "BALANCE"), { setError, setStatusNotice })
          }
        >
          رصيده واتساب
        </button>
      </div>
      {isManager && (
        <div className="inline-row">
          <input
            placeholder="مبلغ"
            inputMode="decimal"
            value={correction.amount}
            onChange={(e) => setCorrection({ ...correction, amount: e.target.value })}
          />
          <input placeholder="السبب" value={correction.note} onChange={(e) => setCorrection({ ...correction, note: e.target.value })} />
          <button type="button" className="button" disabled={busy} onClick={() => void correct(1)}>
            + زوّد
          </button>
          <button type="button" className="button" disabled={busy} onClick={() => void correct(-1)}>
            − قلّل
          </button>
          {isOwner && (
            <button type="button" className="button button-danger-quiet" disabled={busy || balance <= 0} onClick={() => void cashOut()}>
              رجّعله كاش
            </button>
          )}
        </div>
      )}
      {history.length > 0 && (
        <ul className="balance-history" aria-label="حركة الرصيد">
          {history.map((e) => (
            <li key={e.id} className="line-split" data-entry={e.reason}>
              <div>
                <div>{historyLine(e)}</div>
                <small className="muted">{historyTime(e)}</small>
              </div>
              <Figure cents={e.deltaCents} delta className={e.deltaCents > 0 ? "text-ok" : "text-alert"} />
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
