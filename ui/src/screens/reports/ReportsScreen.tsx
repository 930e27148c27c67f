// The owner's profit report of a period: headline figures, the income statement and seven
// breakdowns, the CSV export through the backend and the page's print. Every amount shown comes
// from `reports_profit`; the screen computes only shares, bars, orderings and the busy hours.
import { useCallback, useEffect, useRef, useState } from "react";
import * as api from "../../shell/commands";
import { amountText, formatStamp } from "../../shell/format";
import { Figure } from "../../shell/forms/Figure";
import { useActions, usePermissions } from "../../shell/state/AppState";
import {
  barPercent,
  busyHours,
  costsCents,
  hasMenuClass,
  incomeStatement,
  largestOf,
  MENU_CLASSES,
  percentText,
  PRESETS,
  PRODUCT_ORDERS,
  presetPeriod,
  shortDay,
  sortProducts,
  subtitle,
  unitProfit,
  type BreakdownRow,
  type Period,
  type Preset,
  type ProductOrder,
  type ProfitReport,
} from "./reportMath";
import "./reports.css";
import { EmptyState } from "../../shell/forms/FormParts";

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

type Tab = "DAYS" | "PRODUCTS" | "MENU" | "HOURS" | "CHANNELS" | "SHIFTS" | "EXPENSES";

const TABS: { key: Tab; label: string }[] = [
  { key: "DAYS", label: "الأيام" },
  { key: "PRODUCTS", label: "الأصناف" },
  { key: "MENU", label: "تحليل المنيو" },
  { key: "HOURS", label: "ساعات الذروة" },
  { key: "CHANNELS", label: "القنوات والدفع والكاشير" },
  { key: "SHIFTS", label: "الورديات" },
  { key: "EXPENSES", label: "المصاريف" },
];

// A negative amount of the statement is shown as its absolute value in brackets.
const statementAmount = (cents: number) => (cents < 0 ? `(${amountText(-cents)})` : amountText(cents));
const tone = (cents: number) => (cents < 0 ? "text-alert" : "text-ok");
const stampOptions: Intl.DateTimeFormatOptions = {
  day: "numeric",
  month: "short",
  hour: "2-digit",
  minute: "2-digit",
  hour12: true,
};

function Bar({ percent }: { percent: number }) {
  return (
    <span className="report-bar" aria-hidden="true">
      <span className="report-bar-fill" style={{ width: `${percent}%` }} />
    </span>
  );
}

export function ReportsScreen() {
  const { can } = usePermissions();
  if (!can("REPORTS")) {
    return (
      <div className="screen reports-screen">
        <p className="empty-state">التقارير متاحة لحساب المالك فقط.</p>
      </div>
    );
  }
  return <Reports />;
}

function Reports() {
  const { setError, setStatusNotice, setActiveTab } = useActions();
  const [preset, setPreset] = useState<Preset>("TODAY");
  const [period, setPeriod] = useState<Period>(() => presetPeriod("TODAY", new Date()));
  const [report, setReport] = useState<ProfitReport | null>(null);
  const [tab, setTab] = useState<Tab>("DAYS");
  const [loading, setLoading] = useState(false);
  // The latest load failed: before any report, the screen says so instead of "loading".
  const [failed, setFailed] = useState(false);
  const [exporting, setExporting] = useState(false);
  const mounted = useRef(true);
  const asked = useRef(0);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Only the answer to the latest period counts, a refusal included: an earlier period's failure
  // arriving late says nothing about the period on screen. A refusal keeps the last report.
  const load = useCallback(
    (p: Period) => {
      const ticket = ++asked.current;
      const latest = () => mounted.current && ticket === asked.current;
      setLoading(true);
      setFailed(false);
      api
        .reportsProfit<ProfitReport>(p.from, p.to)
        .then(
          (r) => latest() && setReport(r),
          (reason) => {
            if (!latest()) return;
            setFailed(true);
            setError(message(reason));
          },
        )
        .finally(() => latest() && setLoading(false));
    },
    [setError],
  );

  useEffect(() => load(period), [load, period]);

  const choosePreset = (key: Exclude<Preset, "CUSTOM">) => {
    setPreset(key);
    setPeriod(presetPeriod(key, new Date()));
  };
  const setEnd = (end: "from" | "to", value: string) => {
    if (value === "") return;
    setPreset("CUSTOM");
    setPeriod((p) => ({ ...p, [end]: value }));
  };

  const exportCsv = () => {
    setExporting(true);
    api
      .reportsExportCsv<string>(period.from, period.to)
      .then(
        (path) => mounted.current && setStatusNotice(`تم حفظ التقرير (يفتح في Excel): ${path}`),
        (reason) => mounted.current && setError(message(reason)),
      )
      .finally(() => mounted.current && setExporting(false));
  };

  return (
    <div className="screen reports-screen">
      <header className="screen-header">
        <div>
          <h1>التقارير والأرباح</h1>
          <p className="report-subtitle">{subtitle(period)}</p>
        </div>
        <div className="row-actions no-print">
          <button type="button" className="button" disabled={loading || exporting || !report} onClick={exportCsv}>
            تصدير Excel
          </button>
          <button type="button" className="button" disabled={!report} onClick={() => window.print()}>
            طباعة
          </button>
        </div>
      </header>

      <section className="report-period no-print" aria-label="الفترة">
        <div className="segmented" role="group" aria-label="الفترات">
          {PRESETS.map((p) => (
            <button
              key={p.key}
              type="button"
              className={`button button-small${preset === p.key ? " button-primary" : ""}`}
              aria-pressed={preset === p.key}
              onClick={() => choosePreset(p.key)}
            >
              {p.label}
            </button>
          ))}
        </div>
        <label className="field">
          <span>من</span>
          <input type="date" value={period.from} max={period.to} onChange={(e) => setEnd("from", e.target.value)} />
        </label>
        <label className="field">
          <span>إلى</span>
          <input type="date" value={period.to} min={period.from} onChange={(e) => setEnd("to", e.target.value)} />
        </label>
        {loading && report && <span className="muted">جاري الحساب…</span>}
      </section>

      {!report && failed ? (
        <div className="empty-state">
          <p>التقرير ما اتحملش.</p>
          <button type="button" className="button" disabled={loading} onClick={() => load(period)}>
            إعادة المحاولة
          </button>
        </div>
      ) : !report ? (
        <p className="empty-state">جاري التحميل…</p>
      ) : (
        <ReportBody report={report} tab={tab} setTab={setTab} onRecipes={() => setActiveTab("RECIPES")} />
      )}
    </div>
  );
}

function ReportBody({
  report: r,
  tab,
  setTab,
  onRecipes,
}: {
  report: ProfitReport;
  tab: Tab;
  setTab: (t: Tab) => void;
  onRecipes: () => void;
}) {
  const loss = r.netProfitCents < 0;
  return (
    <>
      <div className="stat-cards report-tiles">
        <div className="stat-card" data-tile="net-sales">
          <span>صافي المبيعات</span>
          <strong className="tabular"><Figure cents={r.netSalesCents} /></strong>
          <small>
            {r.ordersCount} طلب · متوسط الفاتورة {amountText(r.averageTicketCents)}
          </small>
        </div>
        <div className="stat-card" data-tile="gross-profit">
          <span>مجمل الربح</span>
          <strong className={`tabular ${tone(r.grossProfitCents)}`}><Figure cents={r.grossProfitCents} /></strong>
          <small>
            هامش <Figure>{percentText(r.grossProfitCents, r.netSalesCents)}</Figure> من المبيعات
          </small>
        </div>
        <div className="stat-card" data-tile="costs">
          <span>المصاريف والمرتبات</span>
          <strong className="tabular">{amountText(costsCents(r))}</strong>
          <small>مصاريف + مرتبات + هالك + عجز جرد</small>
        </div>
        <div className="stat-card report-tile-emphasis" data-tile="net-profit">
          <span>{loss ? "صافي الخسارة" : "صافي الربح"}</span>
          <strong className={`tabular ${tone(r.netProfitCents)}`}><Figure cents={r.netProfitCents} /></strong>
          <small>
            <Figure>{percentText(r.netProfitCents, r.netSalesCents)}</Figure> من المبيعات
          </small>
        </div>
      </div>

      {r.productsWithoutCost > 0 && (
        <div className="panel report-warning" role="note">
          <p>
            <strong>{r.productsWithoutCost} صنف اتباع من غير تكلفة</strong>، فالربح الظاهر أعلى من الحقيقي.
          </p>
          <p>ضيف وصفة بالمواد الخام أو «سعر التكلفة» للصنف، والتقرير يتظبط لوحده.</p>
          <div className="row-actions no-print">
            <button type="button" className="button button-small" onClick={() => setTab("PRODUCTS")}>
              عرض الأصناف
            </button>
            <button type="button" className="button button-small" onClick={onRecipes}>
              الوصفات والتكاليف
            </button>
          </div>
        </div>
      )}

      <section className="panel">
        <h2>قائمة الدخل</h2>
        <table className="table report-statement">
          <tbody>
            {incomeStatement(r).map((row) => (
              <tr key={row.label} className={row.bold ? "is-total" : undefined}>
                <th scope="row">{row.bold ? <strong>{row.label}</strong> : row.label}</th>
                <td className={`tabular ${row.tone === "bad" ? "text-alert" : row.tone === "good" ? "text-ok" : ""}`}>
                  {row.bold ? <strong>{statementAmount(row.cents)}</strong> : statementAmount(row.cents)}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <p className="report-note">
          للمعلومية: مشتريات استلمتها في الفترة {amountText(r.purchasesReceivedCents)} ومدفوعات للموردين{" "}
          {amountText(r.supplierPaymentsCents)}. المشتريات مش مصروف لحد ما تتباع (بتظهر في التكلفة).
        </p>
      </section>

      <div className="segmented report-tabs no-print" role="tablist" aria-label="التفاصيل">
        {TABS.map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            aria-selected={tab === t.key}
            className={`button button-small${tab === t.key ? " button-primary" : ""}`}
            onClick={() => setTab(t.key)}
          >
            {t.label}
          </button>
        ))}
      </div>

      <section className="panel report-breakdown" data-breakdown={tab}>
        {tab === "DAYS" && <Days report={r} />}
        {tab === "PRODUCTS" && <Products report={r} />}
        {tab === "MENU" && <Menu report={r} />}
        {tab === "HOURS" && <Hours report={r} />}
        {tab === "CHANNELS" && (
          <div className="report-lists">
            <ShareList title="القنوات" rows={r.byChannel} whole={r.netSalesCents + r.refundsCents} unit="طلب" />
            <ShareList title="طرق الدفع" rows={r.byPayment} whole={r.netSalesCents + r.refundsCents} unit="طلب" />
            <ShareList title="الكاشير" rows={r.byCashier} whole={r.netSalesCents + r.refundsCents} unit="طلب" />
          </div>
        )}
        {tab === "SHIFTS" && <Shifts report={r} />}
        {tab === "EXPENSES" && (
          <ShareList title="المصاريف حسب البند" rows={r.expensesByCategory} whole={r.expensesCents} unit="عملية" />
        )}
      </section>
    </>
  );
}

function Days({ report: r }: { report: ProfitReport }) {
  const largest = largestOf(r.byDay.map((d) => d.netSalesCents));
  return (
    <table className="table report-days">
      <thead>
        <tr>
          <th>اليوم</th>
          <th aria-label="النسبة" />
          <th>الطلبات</th>
          <th>صافي المبيعات</th>
          <th>التكلفة</th>
          <th>مجمل الربح</th>
        </tr>
      </thead>
      <tbody>
        {r.byDay.map((d) => {
          const profit = d.netSalesCents - d.cogsCents;
          return (
            <tr key={d.date} data-day={d.date}>
              <td>{shortDay(d.date)}</td>
              <td>
                <Bar percent={barPercent(d.netSalesCents, largest)} />
              </td>
              <td className="tabular">{d.orders}</td>
              <td className="tabular"><Figure cents={d.netSalesCents} /></td>
              <td className="tabular">{amountText(d.cogsCents)}</td>
              <td className={`tabular${profit < 0 ? " text-alert" : ""}`}><Figure cents={profit} /></td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

function Products({ report: r }: { report: ProfitReport }) {
  const [order, setOrder] = useState<ProductOrder>("SALES");
  const [withoutCost, setWithoutCost] = useState(false);
  if (r.products.length === 0) return <EmptyState>مفيش مبيعات في الفترة دي.</EmptyState>;
  const rows = sortProducts(r.products, order, withoutCost);
  return (
    <>
      <div className="filter-bar no-print">
        <label className="field">
          <span>ترتيب حسب</span>
          <select value={order} onChange={(e) => setOrder(e.target.value as ProductOrder)}>
            {PRODUCT_ORDERS.map((o) => (
              <option key={o.key} value={o.key}>
                {o.label}
              </option>
            ))}
          </select>
        </label>
        <label className="choice">
          <input type="checkbox" checked={withoutCost} onChange={(e) => setWithoutCost(e.target.checked)} />
          الأصناف اللي ملهاش تكلفة بس
        </label>
      </div>
      <table className="table report-products">
        <thead>
          <tr>
            <th>الصنف</th>
            <th>القسم</th>
            <th>الكمية</th>
            <th>المبيعات</th>
            <th>التكلفة</th>
            <th>الربح</th>
            <th>النسبة</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((p) => (
            <tr key={p.productId} data-product={p.name}>
              <td>
                {p.name} {!p.hasCost && <span className="badge tone-warn">من غير تكلفة</span>}
              </td>
              <td>{p.category}</td>
              <td className="tabular">{p.quantity}</td>
              <td className="tabular">{amountText(p.salesCents)}</td>
              <td className="tabular">{p.hasCost ? amountText(p.costCents) : "—"}</td>
              <td className={`tabular${p.profitCents < 0 ? " text-alert" : ""}`}><Figure cents={p.profitCents} /></td>
              <td className="tabular">{p.hasCost ? <Figure>{percentText(p.profitCents, p.salesCents)}</Figure> : "—"}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}

function Menu({ report: r }: { report: ProfitReport }) {
  const classed = r.products.filter(hasMenuClass);
  if (classed.length === 0) {
    return <EmptyState>محتاج مبيعات لأصناف ليها تكلفة (وصفة أو سعر تكلفة) عشان التحليل يشتغل.</EmptyState>;
  }
  const left = r.products.length - classed.length;
  return (
    <>
      {left > 0 && <p className="report-note">{left} صنف من غير تكلفة مش داخلين في التحليل.</p>}
      <div className="report-menu">
        {MENU_CLASSES.map((c) => {
          const rows = classed.filter((p) => p.menuClass === c.key).sort((a, b) => b.profitCents - a.profitCents);
          return (
            <div key={c.key} className="panel report-menu-class" data-class={c.key}>
              <h3>
                {c.title} <span className="muted">{rows.length}</span>
              </h3>
              <p className="report-note">{c.hint}</p>
              {rows.length === 0 ? (
                <p>مفيش.</p>
              ) : (
                <ul>
                  {rows.map((p) => (
                    <li key={p.productId}>
                      <strong>{p.name}</strong>{" "}
                      <small>
                        {p.quantity} قطعة · ربح القطعة <Figure cents={unitProfit(p)} />
                      </small>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          );
        })}
      </div>
    </>
  );
}

function Hours({ report: r }: { report: ProfitReport }) {
  const busy = busyHours(r.byHour);
  if (!busy) return <EmptyState>مفيش طلبات في الفترة دي.</EmptyState>;
  const largest = largestOf(busy.rows.map((h) => h.amountCents));
  return (
    <>
      <div className="stat-cards">
        <div className="stat-card" data-tile="busiest">
          <span>أزحم ساعة</span>
          <strong>
            {busy.busiest.label} · {amountText(busy.busiest.amountCents)}
          </strong>
        </div>
        <div className="stat-card" data-tile="quietest">
          <span>أهدى ساعة (من الساعات اللي فيها بيع)</span>
          <strong>
            {busy.quietest.label} · {amountText(busy.quietest.amountCents)}
          </strong>
        </div>
      </div>
      <ul className="report-share-list">
        {busy.rows.map((h) => (
          <li key={h.key} data-hour={h.key}>
            <span className="report-share-label">{h.label}</span>
            <Bar percent={barPercent(h.amountCents, largest)} />
            <small>{h.orders} طلب</small>
            <span className="tabular">{amountText(h.amountCents)}</span>
          </li>
        ))}
      </ul>
    </>
  );
}

function ShareList({ title, rows, whole, unit }: { title: string; rows: BreakdownRow[]; whole: number; unit: string }) {
  return (
    <div className="report-share" data-list={title}>
      <h3>{title}</h3>
      {rows.length === 0 ? (
        <p>لا يوجد.</p>
      ) : (
        <ul className="report-share-list">
          {rows.map((row) => (
            <li key={row.key} data-key={row.key}>
              <span className="report-share-label">{row.label}</span>
              <span className="tabular">
                <Figure cents={row.amountCents} />
              </span>
              <Bar percent={whole > 0 ? barPercent(row.amountCents, whole) : 0} />
              <small>
                {row.orders} {unit} · <bdi>{percentText(row.amountCents, whole)}</bdi>
              </small>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function Shifts({ report: r }: { report: ProfitReport }) {
  const { setError, setStatusNotice } = useActions();
  if (r.shifts.length === 0) return <EmptyState>مفيش ورديات اتقفلت في الفترة دي.</EmptyState>;
  const print = (shiftId: number) =>
    api.printShiftReport(shiftId).then(
      () => setStatusNotice(`تقرير وردية #${shiftId} اتبعت للطابعة.`),
      (reason) => setError(message(reason)),
    );
  return (
    <table className="table report-shifts">
      <thead>
        <tr>
          <th>#</th>
          <th>الكاشير</th>
          <th>من</th>
          <th>إلى</th>
          <th>المفروض في الدرج</th>
          <th>الفعلي</th>
          <th>العجز / الزيادة</th>
          <th className="no-print" aria-label="طباعة" />
        </tr>
      </thead>
      <tbody>
        {r.shifts.map((s) => (
          <tr key={s.shiftId} data-shift={s.shiftId}>
            <td className="tabular">{s.shiftId}</td>
            <td>{s.cashier}</td>
            <td>{formatStamp(s.openedAt, stampOptions)}</td>
            <td>{formatStamp(s.closedAt, stampOptions)}</td>
            <td className="tabular">{amountText(s.expectedCashCents)}</td>
            <td className="tabular">{amountText(s.actualCashCents)}</td>
            <td className={s.varianceCents < 0 ? "text-alert" : s.varianceCents > 0 ? "text-ok" : undefined}>
              {s.varianceCents === 0
                ? "مظبوط"
                : `${s.varianceCents < 0 ? "عجز" : "زيادة"} ${amountText(Math.abs(s.varianceCents))}`}
            </td>
            <td className="no-print">
              <button type="button" className="button button-small" onClick={() => void print(s.shiftId)}>
                طباعة
              </button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
