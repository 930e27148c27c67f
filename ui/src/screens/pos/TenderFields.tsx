// The counter's way of taking money, wherever it is taken: the tender buttons, the wallet
// number, the cash handed over with its change, and the split of cash and one other tender.
import { amountInput, amountPlain } from "../../shell/format";
import { AmountRead } from "../../shell/forms/AmountRead";
import { changeDueCents, offersBalanceTender, SPLIT_CASH_LABEL, splitSumCents } from "./tender";
import type { PaymentMode, SplitSecond } from "./types";

const TENDERS: [PaymentMode, string][] = [
  ["CASH", "نقد (كاش)"],
  ["CREDIT_CARD", "فيزا / ماستر"],
  ["WALLET", "فودافون كاش"],
  ["INSTAPAY", "إنستاباي"],
  ["SPLIT", "دفع مجزأ"],
];

const SECOND_PARTS: [SplitSecond, string][] = [
  ["WALLET", "جزء فودافون كاش (ج.م)"],
  ["INSTAPAY", "جزء إنستاباي (ج.م)"],
  ["CREDIT_CARD", "جزء الفيزا (ج.م)"],
];

const QUICK_CASH = [50, 100, 200, 500];

export interface TenderChoice {
  paymentMode: PaymentMode;
  splitSecondMethod: SplitSecond;
  cashTenderedEgp: string;
  splitCashEgp: string;
  splitCardEgp: string;
}

export function TenderFields({
  totalCents,
  choice,
  set,
  balanceCents = 0,
  wallet,
}: {
  totalCents: number;
  choice: TenderChoice;
  set(patch: Partial<TenderChoice>): void;
  // The attached customer's prepaid balance, which only a sale can spend.
  balanceCents?: number;
  wallet: { number: string; owner: string };
}) {
  const mode = choice.paymentMode;
  const walletShown =
    mode === "WALLET" ||
    mode === "INSTAPAY" ||
    (mode === "SPLIT" && (choice.splitSecondMethod === "WALLET" || choice.splitSecondMethod === "INSTAPAY"));
  const change = changeDueCents(choice.cashTenderedEgp, totalCents);
  const splitSum = splitSumCents(choice.splitCashEgp, choice.splitCardEgp);
  const tenders: [PaymentMode, string][] = offersBalanceTender(balanceCents, totalCents)
    ? [...TENDERS, ["BALANCE", "رصيد العميل"]]
    : TENDERS;
  const seconds: [SplitSecond, string][] =
    balanceCents > 0 ? [...SECOND_PARTS, ["BALANCE", "جزء من رصيد العميل (ج.م)"]] : SECOND_PARTS;
  return (
    <>
      <div className="segmented checkout-tenders" role="group" aria-label="طريقة الدفع">
        {tenders.map(([code, label]) => (
          <button
            key={code}
            type="button"
            className={`choice ${mode === code ? "is-selected" : ""}`}
            aria-pressed={mode === code}
            onClick={() => set({ paymentMode: code })}
          >
            {label}
          </button>
        ))}
      </div>
      {walletShown && (
        <p className="checkout-wallet">
          رقم إنستاباي / فودافون كاش:{" "}
          {wallet.number ? (
            <>
              <bdi dir="ltr">{wallet.number}</bdi>
              {wallet.owner && ` · باسم ${wallet.owner}`}
            </>
          ) : (
            "لسه ماتحطش (من بيانات المحل والفاتورة)"
          )}
        </p>
      )}
      {mode === "CASH" && (
        <div className="checkout-cash">
          <label className="field">
            <span>المبلغ المستلم من العميل</span>
            <input inputMode="decimal" value={choice.cashTenderedEgp} onChange={(e) => set({ cashTenderedEgp: e.target.value })} />
          </label>
          <AmountRead text={choice.cashTenderedEgp} label="المبلغ المستلم من العميل" />
          <div className="pos-chips">
            {QUICK_CASH.map((n) => (
              <button key={n} type="button" className="chip" onClick={() => set({ cashTenderedEgp: String(n) })}>
                {n} ج.م
              </button>
            ))}
            <button type="button" className="chip" onClick={() => set({ cashTenderedEgp: amountInput(totalCents) })}>
              بالضبط
            </button>
          </div>
          {change !== null && (
            <p className="checkout-change">
              المتبقي للعميل (الفكة): <strong data-total="change">{amountPlain(change)} ج.م</strong>
            </p>
          )}
        </div>
      )}
      {mode === "SPLIT" && (
        <div className="checkout-split">
          <label className="field">
            <span>{SPLIT_CASH_LABEL} (ج.م)</span>
            <input inputMode="decimal" value={choice.splitCashEgp} onChange={(e) => set({ splitCashEgp: e.target.value })} />
          </label>
          <AmountRead text={choice.splitCashEgp} label={SPLIT_CASH_LABEL} />
          <div className="segmented" role="group" aria-label="الجزء التاني">
            {seconds.map(([code, label]) => (
              <button
                key={code}
                type="button"
                className={`choice ${choice.splitSecondMethod === code ? "is-selected" : ""}`}
                aria-pressed={choice.splitSecondMethod === code}
                onClick={() => set({ splitSecondMethod: code })}
              >
                {label}
              </button>
            ))}
          </div>
          <label className="field">
            <span>{seconds.find(([code]) => code === choice.splitSecondMethod)?.[1] ?? ""}</span>
            <input inputMode="decimal" value={choice.splitCardEgp} onChange={(e) => set({ splitCardEgp: e.target.value })} />
          </label>
          <AmountRead text={choice.splitCardEgp} label="الجزء التاني" />
          {splitSum !== null && (
            <p className="checkout-split-sum">
              المجموع المجزأ: {amountPlain(splitSum)} / {amountPlain(totalCents)} ج.م
            </p>
          )}
        </div>
      )}
    </>
  );
}
