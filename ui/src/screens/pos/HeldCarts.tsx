// Held carts: park the current cart under a short label, bring a parked one back. The list is
// the server's (one for the till, kept across restarts); a list an older version kept in this
// browser is merged into it once.
import { useEffect, useRef, useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import type { ProductDto } from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { FormError } from "../../shell/forms/FormParts";
import { amountText } from "../../shell/format";
import { isSessionEnded } from "../../shell/ipc";
import { useActions, useCatalog, usePos, usePosActions } from "../../shell/state/AppState";
import { listTotalOf, piecesOf } from "./cart";
import {
  ageLabel,
  autoLabel,
  LABEL_MAX,
  LEGACY_KEY,
  lineSummary,
  mergeLegacy,
  newHeldId,
  parseHeldList,
  resumeLines,
  resumeNotice,
  withHeld,
  type HeldCart,
} from "./held";

const TICK_MS = 30_000;
const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

export function HeldCarts() {
  const { cart, discountEgp } = usePos();
  const { products } = useCatalog();
  const pos = usePosActions();
  const { setStatusNotice, setError } = useActions();
  const [list, setList] = useState<HeldCart[]>([]);
  const loaded = useRef(false);
  const [holdOpen, setHoldOpen] = useState(false);
  const [holding, setHolding] = useState(false);
  const [holdError, setHoldError] = useState<string | null>(null);
  const [label, setLabel] = useState("");
  const [listOpen, setListOpen] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  // The list as last written, so that each change saves the whole of it.
  const skipSave = useRef(true);
  // Why the list could not be loaded: without it a cart held now would live in this window
  // only and be gone at the next start, so holding is refused and the cart stays.
  const loadFailure = useRef<string | null>(null);

  // Every step of the load can fail (the read, the merge's save, the browser's storage); any
  // failure leaves saving off and the browser's old list where it was.
  useEffect(() => {
    let alive = true;
    const load = async () => {
      const server = parseHeldList(await api.heldOrdersLoad<string>());
      const merged = mergeLegacy(server, parseHeldList(window.localStorage.getItem(LEGACY_KEY)));
      if (merged) {
        await api.heldOrdersSave(JSON.stringify(merged));
        window.localStorage.removeItem(LEGACY_KEY);
      }
      return merged ?? server;
    };
    load().then(
      (loadedList) => {
        if (!alive) return;
        skipSave.current = true;
        setList(loadedList);
        loaded.current = true;
      },
      (reason) => {
        if (!alive) return;
        const text = `تعذّر تحميل الطلبات المعلقة: ${message(reason)}`;
        loadFailure.current = text;
        // A refused session has its own red banner; a green notice would read as good news.
        if (!isSessionEnded(reason)) setStatusNotice(text);
      },
    );
    return () => {
      alive = false;
    };
  }, [setStatusNotice]);

  useEffect(() => {
    if (!loaded.current) return;
    if (skipSave.current) {
      skipSave.current = false;
      return;
    }
    api.heldOrdersSave(JSON.stringify(list)).catch(
      (reason) => isSessionEnded(reason) || setStatusNotice(`تعذّر حفظ الطلبات المعلقة: ${message(reason)}`),
    );
  }, [list, setStatusNotice]);

  useEffect(() => {
    if (!listOpen) return;
    setNow(Date.now());
    const timer = window.setInterval(() => setNow(Date.now()), TICK_MS);
    return () => window.clearInterval(timer);
  }, [listOpen]);

  const openHold = () => {
    if (!loaded.current) {
      if (loadFailure.current) setError(loadFailure.current);
      return;
    }
    setLabel(autoLabel(list));
    setHoldError(null);
    setHoldOpen(true);
  };

  // The cart leaves the screen only once the held list that holds it is stored: a hold the
  // backend did not take (an ended session, a full disk) would otherwise be gone at the next
  // sign-in while the notice said it was held.
  const hold = async (e: FormEvent) => {
    e.preventDefault();
    if (cart.length === 0 || holding) return;
    const name = label.trim() || autoLabel(list);
    const at = Date.now();
    const next = withHeld(list, { id: newHeldId(at), label: name, heldAt: at, cart, discountEgp });
    setHolding(true);
    setHoldError(null);
    try {
      await api.heldOrdersSave(JSON.stringify(next));
    } catch (reason) {
      setHoldError(`الطلب ما اتعلّقش ومتسجلش، ولسه مفتوح قدامك: ${message(reason)}`);
      return;
    } finally {
      setHolding(false);
    }
    skipSave.current = true;
    setList(next);
    pos.setCart([]);
    pos.setDiscountEgp("0");
    setHoldOpen(false);
    setStatusNotice(`اتعلّق طلب «${name}». تقدر ترجعه من «المعلقة».`);
  };

  // The held cart leaves the list only once the till holds it: a resume that fails keeps it
  // held, and the open cart as it was.
  const resume = async (entry: HeldCart) => {
    let fresh: ProductDto[] | null = null;
    try {
      fresh = await api.listProducts(undefined, false);
    } catch {
      fresh = null;
    }
    const before = { cart, discountEgp };
    try {
      const { kept, dropped } = resumeLines(entry.cart, fresh, products);
      pos.setCart(kept);
      pos.setDiscountEgp(typeof entry.discountEgp === "string" && entry.discountEgp !== "" ? entry.discountEgp : "0");
      let next = list.filter((h) => h.id !== entry.id);
      const parked = before.cart.length > 0;
      if (parked) {
        const at = Date.now();
        next = withHeld(next, { id: newHeldId(at), label: autoLabel(next), heldAt: at, ...before });
      }
      setList(next);
      setListOpen(false);
      setStatusNotice(resumeNotice(entry.label, parked, dropped));
    } catch (reason) {
      pos.setCart(before.cart);
      pos.setDiscountEgp(before.discountEgp);
      setError(`تعذّر رجوع طلب «${entry.label}»: ${message(reason)}`);
    }
  };

  const remove = (entry: HeldCart) => {
    if (!window.confirm(`تمسح طلب «${entry.label}» المعلّق؟`)) return;
    setList(list.filter((h) => h.id !== entry.id));
  };

  return (
    <>
      {cart.length > 0 && (
        <button type="button" className="button button-small" title="علّق الطلب ده وكمّل مع العميل اللي بعده" onClick={openHold}>
          تعليق
        </button>
      )}
      {list.length > 0 && (
        <button type="button" className="button button-small" onClick={() => setListOpen(true)}>
          المعلقة <span className="badge tone-accent">{list.length}</span>
        </button>
      )}
      {holdOpen && (
        <Dialog title="تعليق الطلب" onClose={() => setHoldOpen(false)}>
          <form noValidate className="form" onSubmit={(e) => void hold(e)}>
            <p>
              {piecesOf(cart)} قطعة · {amountText(listTotalOf(cart))} ج.م
            </p>
            <label className="field">
              <span>اسم أو علامة للعميل (اختياري)</span>
              <input
                value={label}
                maxLength={LABEL_MAX}
                autoFocus
                onFocus={(e) => e.target.select()}
                onChange={(e) => setLabel(e.target.value)}
              />
            </label>
            <FormError text={holdError} />
            <div className="dialog-actions">
              <button type="button" className="button" onClick={() => setHoldOpen(false)}>
                إلغاء
              </button>
              <button type="submit" className="button button-primary" disabled={holding}>
                علّق الطلب
              </button>
            </div>
          </form>
        </Dialog>
      )}
      {listOpen && (
        <Dialog title={`الطلبات المعلقة (${list.length})`} onClose={() => setListOpen(false)}>
          {cart.length > 0 && <p className="muted">لو رجّعت طلب، الطلب المفتوح دلوقتي هيتعلّق مكانه تلقائي.</p>}
          {list.length === 0 ? (
            <p className="muted">مفيش طلبات معلقة.</p>
          ) : (
            <ul className="held-list">
              {[...list].reverse().map((entry) => (
                <li key={entry.id} className="held-entry" data-held={entry.label}>
                  <div className="held-head">
                    <strong>{entry.label}</strong>
                    <span className="muted">{ageLabel(now, entry.heldAt)}</span>
                  </div>
                  <p className="held-summary">{entry.cart.map(lineSummary).join(" · ")}</p>
                  <p className="muted">
                    {piecesOf(entry.cart)} قطعة · {amountText(listTotalOf(entry.cart))} ج.م
                  </p>
                  <div className="held-actions">
                    <button type="button" className="button button-small button-danger-quiet" aria-label={`امسح ${entry.label}`} onClick={() => remove(entry)}>
                      ✕
                    </button>
                    <button type="button" className="button button-small button-primary" onClick={() => void resume(entry)}>
                      رجّع الطلب
                    </button>
                  </div>
                </li>
              ))}
            </ul>
          )}
        </Dialog>
      )}
    </>
  );
}
