// Payments to the invoice's supplier that no invoice holds yet (cash paid from a drawer, say),
// each of which can be counted as paid towards this received invoice.
import { useEffect, useState } from "react";
import * as api from "../../shell/commands";
import { errorText as message } from "../../shell/forms/useWrite";
import { amountText, formatStamp } from "../../shell/format";
import { useActions, useShellSlices } from "../../shell/state/AppState";
import { purchasingLoads } from "./purchasingStore";
import type { Invoice } from "./records";

interface UnlinkedPayment {
  id: number;
  amountCents: number;
  createdAt: string;
  shiftId: number | null;
  notes: string | null;
}

const STAMP: Intl.DateTimeFormatOptions = { day: "numeric", month: "short", hour: "numeric", minute: "2-digit", hour12: true };

export function UnlinkedPaymentsBox({ invoice }: { invoice: Invoice }) {
  const slices = useShellSlices();
  const { setError, setStatusNotice } = useActions();
  const [payments, setPayments] = useState<UnlinkedPayment[]>([]);
  const [linking, setLinking] = useState<number | null>(null);

  useEffect(() => {
    let alive = true;
    api.supplierUnlinkedPayments<UnlinkedPayment[]>(invoice.supplierId).then(
      (list) => alive && setPayments(list),
      () => alive && setPayments([]),
    );
    return () => {
      alive = false;
    };
  }, [invoice.supplierId]);

  if (payments.length === 0) return null;

  const link = async (p: UnlinkedPayment) => {
    setLinking(p.id);
    try {
      const linked = await api.supplierPaymentLink<{ amountCents: number }>(p.id, invoice.id);
      setPayments((list) => list.filter((x) => x.id !== p.id));
      setStatusNotice(`اتربطت دفعة ${amountText(linked.amountCents)} ج.م بالفاتورة.`);
      const loads = purchasingLoads(slices.purchasing, slices.records);
      const quiet = (reason: unknown) => console.error("Reload after a link failed:", message(reason));
      loads.details(invoice.id).catch(quiet);
      loads.invoices().catch(quiet);
      loads.payables();
      loads.suppliers().catch(quiet);
    } catch (reason) {
      setError(message(reason));
    } finally {
      setLinking(null);
    }
  };

  return (
    <section className="panel unlinked-payments">
      <h3>دفعات للمورد ده لسه مش مربوطة بفاتورة (زي فلوس اتدفعت من الدرج):</h3>
      <ul>
        {payments.map((p) => {
          const tooBig = p.amountCents > invoice.remainingAmountCents;
          return (
            <li key={p.id} data-payment={p.id}>
              <span>
                {amountText(p.amountCents)} ج.م · {formatStamp(p.createdAt, STAMP)}
                {p.shiftId !== null && ` · وردية #${p.shiftId}`}
                {p.notes && ` · ${p.notes}`}
              </span>{" "}
              <button
                type="button"
                className="button button-small"
                disabled={linking !== null || tooBig}
                title={tooBig ? "الدفعة أكبر من المتبقي على الفاتورة" : "اعتبرها مدفوعة من الفاتورة دي"}
                onClick={() => void link(p)}
              >
                {linking === p.id ? "…" : "اربطها بالفاتورة"}
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
