// The sale's customer: found by phone (or added), with visits, stamps and balance, a balance
// top-up, the standing note, the usual orders, the reward and the coupon. Its failures stay
// inside the panel.
import { useEffect, useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import { amountText, parseMoneyCents } from "../../shell/format";
import { useActions, usePos, usePosActions } from "../../shell/state/AppState";
import type { CustomerDto, FavoriteDto } from "./types";

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

const TOPUP_METHODS: [string, string][] = [
  ["CASH", "كاش"],
  ["INSTAPAY", "إنستاباي"],
  ["WALLET", "فودافون كاش"],
  ["CREDIT_CARD", "فيزا"],
];

// A top-up typed in pounds with "," or "." as the mark; 0 for anything that is no amount.
// The first comma is the decimal point; what is no number is no top-up (the panel asks for one).
export const topUpCents = (text: string) => parseMoneyCents(text, "decimal") ?? 0;

export function topUpMessage(paidCents: number, bonusCents: number) {
  return `اتشحن ${amountText(paidCents)}${bonusCents > 0 ? ` + بونص ${amountText(bonusCents)}` : ""}`;
}

export function CustomerPanel() {
  const { saleCustomer: customer, couponCode, redeemReward, recalculatedCart } = usePos();
  const pos = usePosActions();
  const { setError } = useActions();
  const [phone, setPhone] = useState("");
  const [name, setName] = useState("");
  const [askName, setAskName] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setPanelError] = useState<string | null>(null);
  const [couponOpen, setCouponOpen] = useState(false);
  const [favorites, setFavorites] = useState<FavoriteDto[]>([]);
  const [noteDraft, setNoteDraft] = useState<string | null>(null);
  const [topUp, setTopUp] = useState<{ amount: string; method: string } | null>(null);
  const [topUpNote, setTopUpNote] = useState<string | null>(null);
  const customerId = customer?.id ?? null;

  useEffect(() => {
    setFavorites([]);
    setNoteDraft(null);
    setTopUp(null);
    setTopUpNote(null);
    if (customerId === null) return;
    let alive = true;
    api.customerFavorites<FavoriteDto[]>(customerId).then(
      (found) => alive && setFavorites(found),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [customerId]);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (reason) {
      setPanelError(message(reason));
    } finally {
      setBusy(false);
    }
  };

  const find = (e?: FormEvent) => {
    e?.preventDefault();
    if (busy || phone.trim() === "") return;
    setPanelError(null);
    void run(async () => {
      const found = await api.customerFind<CustomerDto | null>(phone);
      if (found) {
        pos.setSaleCustomer(found);
        setPhone("");
        setAskName(false);
      } else setAskName(true);
    });
  };

  const add = () => {
    setPanelError(null);
    void run(async () => {
      const saved = await api.customerSave<CustomerDto>(phone, name, null);
      pos.setSaleCustomer(saved);
      setPhone("");
      setName("");
      setAskName(false);
    });
  };

  const saveNote = (e?: FormEvent) => {
    e?.preventDefault();
    if (!customer || noteDraft === null) return;
    const notes = noteDraft.trim();
    void run(async () => {
      const saved = await api.customerUpdate<CustomerDto>(customer.id, customer.name ?? "", notes === "" ? null : notes);
      pos.setSaleCustomer(saved);
      setNoteDraft(null);
    });
  };

  const sendTopUp = (e?: FormEvent) => {
    e?.preventDefault();
    if (!customer || !topUp) return;
    setPanelError(null);
    const amountCents = topUpCents(topUp.amount);
    if (amountCents <= 0) {
      setPanelError("اكتب مبلغ الشحن.");
      return;
    }
    void run(async () => {
      const result = await api.balanceTopUp<{ paidCents: number; bonusCents: number; balanceCents: number }>(
        customer.id,
        amountCents,
        topUp.method,
      );
      pos.setSaleCustomer({ ...customer, balanceCents: result.balanceCents });
      setTopUp(null);
      setTopUpNote(topUpMessage(result.paidCents, result.bonusCents));
    });
  };

  const addFavorite = async (fav: FavoriteDto) => {
    const product = await pos.findProduct(fav.productId);
    if (!product) {
      setError(`«${fav.productName}» مش متاح دلوقتي.`);
      return;
    }
    pos.addToCart(
      product,
      fav.options.map((o) => ({ groupId: o.groupId, optionId: o.optionId, name: o.name, priceDeltaCents: o.priceDeltaCents })),
    );
  };

  const stampsEarned = recalculatedCart?.stampsEarned ?? 0;

  return (
    <section className="pos-customer panel" aria-label="العميل">
      {!customer ? (
        <form noValidate className="pos-customer-find" onSubmit={find}>
          <input
            type="tel"
            inputMode="tel"
            aria-label="تليفون العميل"
            placeholder="تليفون العميل (اختياري)"
            value={phone}
            onChange={(e) => {
              setPhone(e.target.value);
              setAskName(false);
            }}
          />
          <button type="submit" className="button button-small" disabled={busy || phone.trim() === ""}>
            بحث
          </button>
          {askName && (
            <>
              <input aria-label="اسم العميل الجديد" placeholder="اسم العميل الجديد" value={name} onChange={(e) => setName(e.target.value)} />
              <button type="button" className="button button-small" disabled={busy} onClick={add}>
                إضافة
              </button>
            </>
          )}
        </form>
      ) : (
        <div className="pos-customer-card">
          <div className="pos-customer-head">
            <strong>{customer.name || "عميل"}</strong> <span className="muted">{customer.phone}</span>
            <button type="button" className="icon-button" aria-label="شيل العميل" title="شيل العميل" onClick={() => pos.setSaleCustomer(null)}>
              ✕
            </button>
          </div>
          <p className="pos-customer-stats">
            {customer.visits} زيارة
            {customer.rewardAfter > 0 &&
              ` · الطوابع ${customer.stamps} من ${customer.rewardAfter}${stampsEarned > 0 ? ` (+${stampsEarned} مع الطلب ده)` : ""}`}
          </p>
          <p className="pos-customer-balance">
            الرصيد {amountText(customer.balanceCents)} ج.م{topUpNote && ` (${topUpNote})`}
          </p>
          {topUp === null ? (
            <button type="button" className="button-link" onClick={() => setTopUp({ amount: "", method: "CASH" })}>
              + شحن رصيد
            </button>
          ) : (
            <form noValidate className="pos-topup" onSubmit={sendTopUp}>
              <input
                inputMode="decimal"
                aria-label="المبلغ"
                placeholder="المبلغ"
                value={topUp.amount}
                autoFocus
                onChange={(e) => setTopUp({ ...topUp, amount: e.target.value })}
              />
              <select aria-label="الزبون دفع الشحن إزاي" value={topUp.method} onChange={(e) => setTopUp({ ...topUp, method: e.target.value })}>
                {TOPUP_METHODS.map(([code, label]) => (
                  <option key={code} value={code}>
                    {label}
                  </option>
                ))}
              </select>
              <button type="submit" className="button button-small" disabled={busy}>
                شحن
              </button>
              <button type="button" className="icon-button" aria-label="إلغاء الشحن" onClick={() => setTopUp(null)}>
                ✕
              </button>
            </form>
          )}
          {noteDraft === null ? (
            <button type="button" className="button-link" onClick={() => setNoteDraft(customer.notes ?? "")}>
              {customer.notes ? `📝 ${customer.notes}` : "+ ملاحظة (سكر قليل، لبن لوز…)"}
            </button>
          ) : (
            <form noValidate className="pos-customer-note" onSubmit={saveNote}>
              <input
                aria-label="ملاحظة"
                placeholder="ملاحظة"
                value={noteDraft}
                autoFocus
                onChange={(e) => setNoteDraft(e.target.value)}
                onKeyDown={(e) => e.key === "Escape" && setNoteDraft(null)}
              />
              <button type="submit" className="button button-small" disabled={busy}>
                حفظ
              </button>
            </form>
          )}
          {favorites.length > 0 && (
            <div className="pos-favorites">
              <span className="muted">بيطلب عادةً:</span>
              {favorites.slice(0, 3).map((f, i) => (
                <button key={i} type="button" className="chip" title="ضيفه للطلب" onClick={() => void addFavorite(f)}>
                  + {f.productName}
                  {f.optionsSummary ? ` · ${f.optionsSummary}` : ""} {f.times} مرة
                </button>
              ))}
            </div>
          )}
          {customer.rewardReady && (
            <label className="pos-reward">
              <input type="checkbox" checked={redeemReward} onChange={(e) => pos.setRedeemReward(e.target.checked)} />
              استخدم المكافأة: صنف مجاني
            </label>
          )}
        </div>
      )}
      {couponOpen || couponCode !== "" ? (
        <div className="pos-coupon">
          <input
            aria-label="كود الكوبون"
            placeholder="كود الكوبون"
            className="uppercase"
            value={couponCode}
            onChange={(e) => pos.setCouponCode(e.target.value)}
          />
          <button
            type="button"
            className="icon-button"
            aria-label="شيل الكوبون"
            onClick={() => {
              pos.setCouponCode("");
              setCouponOpen(false);
            }}
          >
            ✕
          </button>
          {recalculatedCart?.couponMessage && <p className="pos-coupon-message">{recalculatedCart.couponMessage}</p>}
        </div>
      ) : (
        <button type="button" className="button-link" onClick={() => setCouponOpen(true)}>
          + كوبون خصم
        </button>
      )}
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
