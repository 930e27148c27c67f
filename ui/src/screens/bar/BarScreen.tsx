// The barista's queue: what to prepare and what waits to be handed over, one big button per
// card. It runs as the main window's "BAR" tab with the user's session and standalone in the
// bar window with the display token the window carries.
import { useCallback, useEffect, useRef, useState } from "react";
import { businessLabel, useBusinessType } from "../../shell/business";
import * as api from "../../shell/commands";
import type { BarOrder } from "../../shell/commands";
import { playArrivalTone } from "../../shell/displaySound";
import { inDesktopWindow } from "../../shell/ipc";
import { SCREENS_FROM_PROGRAM_WINDOW } from "../../shell/refusals";
import { cardLook, hasNewArrival } from "./barCards";

const POLL_MS = 3_000;
const CLOCK_MS = 15_000;

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

export interface BarScreenProps {
  standalone: boolean;
  // Main window only.
  onError?: (text: string) => void;
  hasExternal?: boolean;
  callAvailable?: boolean;
}

function Card({ order, now, busy, move }: { order: BarOrder; now: number; busy: boolean; move: (status: string) => void }) {
  const look = cardLook(order, now);
  return (
    <article className="nv-panel nv-arrive bar-card" data-order-id={order.orderId} data-status={order.prepStatus}>
      <header className={`nv-panel-head bar-card-head${look.late ? " nv-panel-flare is-late" : ""}`}>
        <span className="nv-num bar-card-number" aria-label={`طلب رقم ${look.number}`}>
          {look.number}
        </span>
        <span className="bar-card-age">{look.age}</span>
      </header>
      <div className="nv-panel-body bar-card-body">
        <div className="bar-card-place">
          <span className={`nv-tag${look.slow ? " is-slow" : ""}`}>{look.place}</span>
          {order.customerName && <span className="nv-muted">{order.customerName}</span>}
        </div>
        <ul className="bar-card-items">
          {order.items.map((item, i) => (
            <li key={i}>
              <span className="nv-num bar-qty">{item.quantity}×</span> <span>{item.name}</span>
              {item.modifiers && <div className="nv-muted bar-mods">{item.modifiers}</div>}
              {item.note && (
                <div className="bar-line-note">
                  <span className="nv-tag nv-tag-flare">ملاحظة</span> {item.note}
                </div>
              )}
            </li>
          ))}
        </ul>
        {order.notes && (
          <div className="bar-order-note">
            <span className="nv-tag">ملاحظة الطلب</span> {order.notes}
          </div>
        )}
        <div className="bar-card-actions">
          {order.prepStatus === "NEW" ? (
            <button type="button" className="nv-btn nv-btn-ink nv-btn-lg" disabled={busy} onClick={() => move("READY")}>
              جاهز
            </button>
          ) : (
            <>
              <button type="button" className="nv-btn nv-btn-ink nv-btn-lg" disabled={busy} onClick={() => move("SERVED")}>
                اتسلّم
              </button>
              <button type="button" className="nv-btn nv-btn-ghost" title="رجّعه للتحضير" disabled={busy} onClick={() => move("NEW")}>
                رجوع
              </button>
            </>
          )}
        </div>
      </div>
    </article>
  );
}

export function BarScreen({ standalone, onError, hasExternal = true, callAvailable = true }: BarScreenProps) {
  const kind = useBusinessType();
  const [orders, setOrders] = useState<BarOrder[]>([]);
  const [now, setNow] = useState(() => Date.now());
  const [busy, setBusy] = useState<number | null>(null);
  const [offline, setOffline] = useState(false);
  const known = useRef<ReadonlySet<number> | null>(null);
  const alive = useRef(true);
  const desktop = inDesktopWindow();

  const poll = useCallback(async () => {
    try {
      const answer = await api.barOpenOrders();
      if (!alive.current) return;
      if (hasNewArrival(known.current, answer)) playArrivalTone();
      known.current = new Set(answer.map((o) => o.orderId));
      setOrders(answer);
      setOffline(false);
    } catch {
      if (alive.current) setOffline(true);
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    void poll();
    const polling = window.setInterval(() => void poll(), POLL_MS);
    const clock = window.setInterval(() => setNow(Date.now()), CLOCK_MS);
    return () => {
      alive.current = false;
      window.clearInterval(polling);
      window.clearInterval(clock);
    };
  }, [poll]);

  const move = async (orderId: number, status: string) => {
    setBusy(orderId);
    try {
      await api.barSetStatus(orderId, status);
      await poll();
    } catch (reason) {
      if (!standalone) onError?.(message(reason));
    } finally {
      if (alive.current) setBusy(null);
    }
  };

  const openWindow = (open: () => Promise<void>) => {
    open().catch((reason) => onError?.(message(reason)));
  };

  const preparing = orders.filter((o) => o.prepStatus === "NEW");
  const ready = orders.filter((o) => o.prepStatus === "READY");
  const cards = (list: BarOrder[]) => (
    <div className="bar-grid">
      {list.map((o) => (
        <Card key={o.orderId} order={o} now={now} busy={busy === o.orderId} move={(s) => void move(o.orderId, s)} />
      ))}
    </div>
  );

  return (
    <div className={`bar-screen${standalone ? " is-standalone" : ""}`}>
      <header className="bar-header">
        <div>
          <h1 className="nv-display bar-title">{businessLabel("شاشة البار", kind)}</h1>
          <p className="nv-muted bar-counts">
            {preparing.length} للتحضير · {ready.length} جاهز للتسليم
            {offline && <strong className="bar-offline"> · مش قادر يحدّث دلوقتي</strong>}
          </p>
        </div>
        {!standalone && (
          <div className="bar-header-actions">
            {callAvailable && (
              <button
                type="button"
                className="nv-btn nv-btn-ghost"
                title={desktop ? "شاشة للزباين فيها أرقام الطلبات الجاهزة" : SCREENS_FROM_PROGRAM_WINDOW}
                disabled={!desktop}
                onClick={() => openWindow(api.openCallWindow)}
              >
                شاشة الزباين
              </button>
            )}
            {hasExternal && (
              <button
                type="button"
                className="nv-btn nv-btn-ghost"
                title={desktop ? undefined : SCREENS_FROM_PROGRAM_WINDOW}
                disabled={!desktop}
                onClick={() => openWindow(api.openBarWindow)}
              >
                افتحها على الشاشة التانية
              </button>
            )}
            {!desktop && (callAvailable || hasExternal) && <p className="nv-muted bar-window-note">{SCREENS_FROM_PROGRAM_WINDOW}</p>}
          </div>
        )}
      </header>
      <div className="bar-scroll">
        <section className="bar-section" aria-label="للتحضير">
          <h2 className="nv-display bar-section-title">للتحضير</h2>
          {preparing.length === 0 ? <p className="nv-muted">مفيش طلبات للتحضير دلوقتي.</p> : cards(preparing)}
        </section>
        {ready.length > 0 && (
          <section className="bar-section" aria-label="جاهز للتسليم">
            <h2 className="nv-display bar-section-title">جاهز للتسليم</h2>
            {cards(ready)}
          </section>
        )}
      </div>
    </div>
  );
}
