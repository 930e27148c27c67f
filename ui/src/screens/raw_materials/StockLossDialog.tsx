// The owner's reclassification of recent stocktake shortages and waste that were really
// mistyped numbers: they leave the losses, the quantities in stock stay.
import { Figure } from "../../shell/forms/Figure";
import { useEffect, useState } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { amountText, formatStamp } from "../../shell/format";
import { errorText as message, useWrite } from "../../shell/forms/useWrite";
import { useActions } from "../../shell/state/AppState";
import { lossQuantity, selectedTotal, type StockLossRow } from "./stockLosses";

const DAYS = 60;
const atText = (iso: string) =>
  formatStamp(iso, { day: "numeric", month: "short", hour: "numeric", minute: "2-digit", hour12: true });

export function StockLossDialog({ onClose }: { onClose(): void }) {
  const { setError, setStatusNotice, loadRawMaterials } = useActions();
  const [rows, setRows] = useState<StockLossRow[] | null>(null);
  const [picked, setPicked] = useState<ReadonlySet<number>>(new Set());
  const { busy, run } = useWrite();

  useEffect(() => {
    let alive = true;
    api.stockLossesRecent<StockLossRow[]>(DAYS).then(
      (list) => alive && setRows(list),
      (reason) => {
        if (!alive) return;
        setError(message(reason));
        setRows([]);
      },
    );
    return () => {
      alive = false;
    };
  }, [setError]);

  const toggle = (id: number) =>
    setPicked((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const total = amountText(selectedTotal(rows ?? [], picked));
  const confirm = async () => {
    const ids = [...picked];
    if (!window.confirm(`تعتبر ${ids.length} حركة «تصحيح خطأ إدخال»؟ هتتشال من العجز والهالك (${total} ج.م) والكميات مش هتتغير.`))
      return;
    await run(async () => {
      const count = await api.stockLossesMarkCorrection<number>(ids, null);
      onClose();
      setStatusNotice(`اتصلّحت ${count} حركة: اتشال ${total} ج.م من العجز/الهالك. صفحة المالك هتتحدث خلال دقايق.`);
      loadRawMaterials().catch((reason) => setError(message(reason)));
    });
  };

  return (
    <Dialog title="تصحيح تسويات غلط" onClose={onClose}>
      <p>
        دي حركات الخامات اللي اتحسبت <strong>عجز جرد</strong> أو <strong>هالك</strong> آخر 60 يوم. لو حركة منهم كانت
        تصليح لرقم مكتوب غلط (مش حاجة ضاعت فعلاً)، علّم عليها: هتتشال من الخسارة، والكميات في المخزن مش هتتغير.
      </p>
      {rows === null ? (
        <p className="muted">جاري التحميل…</p>
      ) : rows.length === 0 ? (
        <p className="muted">مفيش عجز ولا هالك متسجل آخر 60 يوم.</p>
      ) : (
        <div className="scroll-half">
          <table className="table">
            <thead>
              <tr>
                <th />
                <th>الخامة</th>
                <th>الكمية</th>
                <th>اتخصم من الربح</th>
                <th>النوع</th>
                <th>إمتى / مين</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr
                  key={r.id}
                  data-loss={r.id}
                  className={picked.has(r.id) ? "is-selected" : ""}
                  onClick={() => toggle(r.id)}
                >
                  <td>
                    <input
                      type="checkbox"
                      aria-label={r.material}
                      checked={picked.has(r.id)}
                      onClick={(e) => e.stopPropagation()}
                      onChange={() => toggle(r.id)}
                    />
                  </td>
                  <td>
                    {r.material}
                    {r.notes && <div className="muted">{r.notes}</div>}
                  </td>
                  <td>
                    <Figure>{lossQuantity(r)}</Figure>
                  </td>
                  <td className={`mono ${r.valueCents > 0 ? "text-alert" : "text-ok"}`}>{amountText(r.valueCents)} ج.م</td>
                  <td>{r.kind === "WASTE" ? "هالك" : "جرد"}</td>
                  <td>
                    {atText(r.at)} · {r.by}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <div className="dialog-actions">
        <span className="muted">{picked.size > 0 ? `${picked.size} حركة · ${total} ج.م` : "اختار الحركات الغلط"}</span>
        <button type="button" className="button" onClick={onClose}>
          إغلاق
        </button>
        <button
          type="button"
          className="button button-primary"
          disabled={busy || picked.size === 0}
          onClick={() => void confirm()}
        >
          {busy ? "جاري…" : "اعتبرها تصحيح خطأ إدخال"}
        </button>
      </div>
    </Dialog>
  );
}
