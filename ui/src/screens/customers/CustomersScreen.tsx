// The customers the counter collected by phone: search and stayed-away filters, one customer's
// visits, favourites, stamps and prepaid balance, the name and notes, and the loyalty settings.
// The screen keeps its own state and starts afresh when reopened.
import { useCallback, useEffect, useRef, useState } from "react";
import * as api from "../../shell/commands";
import type { CategoryDto } from "../../shell/commands";
import { amountText } from "../../shell/format";
import { useActions, useSession } from "../../shell/state/AppState";
import { errorText, useBusyAction, useMounted } from "../../shell/useBusyAction";
import { openWhatsAppMessage, type WhatsAppLink } from "../../shell/whatsapp";
import { BalanceBox, BalanceSummary } from "./BalanceBox";
import {
  AWAY_FILTERS,
  customerTitle,
  dayText,
  integerField,
  stampDelta,
  stampsText,
  visitStamps,
  type Customer,
  type CustomerVisit,
  type Favorite,
  type LoyaltySettings,
} from "./customerText";
import { EmptyState } from "../../shell/forms/FormParts";

const SEARCH_DELAY_MS = 200;

export function CustomersScreen() {
  const { setError, setStatusNotice } = useActions();
  const session = useSession();
  const isManager = session !== null && session.role !== "CASHIER";
  const isOwner = session?.role === "OWNER";
  const [refreshKey, setRefreshKey] = useState(0);
  const [loyalty, setLoyalty] = useState<LoyaltySettings | null>(null);
  const [categories, setCategories] = useState<CategoryDto[]>([]);
  const [search, setSearch] = useState("");
  const [awayDays, setAwayDays] = useState(0);
  const [customers, setCustomers] = useState<Customer[]>([]);
  const [selected, setSelected] = useState<Customer | null>(null);
  const [visits, setVisits] = useState<CustomerVisit[]>([]);
  const [favourites, setFavourites] = useState<Favorite[]>([]);
  const [stampInput, setStampInput] = useState("");
  const [edit, setEdit] = useState({ name: "", notes: "" });
  const mounted = useMounted();
  const filters = useRef({ search, awayDays });
  filters.current = { search, awayDays };
  const listReads = useRef(0);

  const fail = useCallback((reason: unknown) => mounted.current && setError(errorText(reason)), [setError, mounted]);

  // Only the latest read's answer is shown.
  const reloadList = useCallback(async () => {
    const read = ++listReads.current;
    const { search: text, awayDays: days } = filters.current;
    const rows = await api.customersList<Customer[]>(text, days === 0 ? null : days);
    if (mounted.current && read === listReads.current) setCustomers(rows);
  }, [mounted]);

  useEffect(() => {
    api.loyaltySettings<LoyaltySettings>().then((s) => mounted.current && setLoyalty(s), fail);
    api.listCategories(true).then((c) => mounted.current && setCategories(c), fail);
  }, [fail, mounted]);

  useEffect(() => {
    const timer = window.setTimeout(() => reloadList().catch(fail), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search, awayDays, reloadList, fail]);

  // Only the latest choice's visits and favourites are shown: a quick second click must not
  // find the first customer's answers arriving after its own.
  const selectReads = useRef(0);
  const select = async (c: Customer) => {
    const read = ++selectReads.current;
    const current = () => mounted.current && read === selectReads.current;
    setSelected(c);
    setStampInput("");
    setEdit({ name: c.name, notes: c.notes ?? "" });
    setVisits([]);
    setFavourites([]);
    try {
      const v = await api.customerVisits<CustomerVisit[]>(c.id);
      if (!current()) return;
      setVisits(v);
      const f = await api.customerFavorites<Favorite[]>(c.id);
      if (current()) setFavourites(f);
    } catch (reason) {
      if (current()) fail(reason);
    }
  };

  const saveLoyalty = async (settings: LoyaltySettings) => {
    setLoyalty(settings);
    try {
      const saved = await api.setLoyaltySettings<LoyaltySettings>({ ...settings });
      if (!mounted.current) return;
      setLoyalty(saved);
      setStatusNotice("اتحفظ نظام الولاء.");
      await reloadList();
    } catch (reason) {
      fail(reason);
    }
  };

  // The name and notes or the stamps: the answer replaces the selected customer, then the list
  // is read again. One at a time: a double click adds the stamps once.
  const { busy, run } = useBusyAction(reloadList);
  const update = async (write: (id: number) => Promise<Customer>, notice: (saved: Customer) => string) => {
    if (!selected) return null;
    const id = selected.id;
    const out: { saved: Customer | null } = { saved: null };
    await run(async () => {
      const saved = await write(id);
      if (!mounted.current) return null;
      out.saved = saved;
      setSelected(saved);
      return notice(saved);
    });
    return out.saved;
  };

  const saveCustomer = async () => {
    const notes = edit.notes.trim();
    const saved = await update(
      (id) => api.customerUpdate<Customer>(id, edit.name, notes === "" ? null : notes),
      () => "اتحفظت بيانات العميل.",
    );
    if (saved) setEdit({ name: saved.name, notes: saved.notes ?? "" });
  };

  const adjustStamps = async () => {
    const delta = stampDelta(stampInput);
    if (delta === null) return;
    const saved = await update(
      (id) => api.customerAdjustStamps<Customer>(id, delta),
      (c) => `رصيد ${customerTitle(c)} بقى ${c.stamps} طابع.`,
    );
    if (saved) setStampInput("");
  };

  // After a balance action: the summary, the selected customer and the list are read again.
  const balanceChanged = async () => {
    setRefreshKey((k) => k + 1);
    const current = selected;
    try {
      if (current) {
        const rows = await api.customersList<Customer[]>(current.phone, null);
        const again = rows.find((r) => r.id === current.id);
        if (again && mounted.current) setSelected(again);
      }
      await reloadList();
    } catch (reason) {
      fail(reason);
    }
  };

  const whatsapp = (c: Customer, kind: "REWARD" | "WINBACK") =>
    void openWhatsAppMessage(api.whatsappCustomer<WhatsAppLink>(c.id, kind), { setError, setStatusNotice });

  const edited = selected !== null && (edit.name !== selected.name || edit.notes !== (selected.notes ?? ""));

  return (
    <div className="screen customers-screen">
      <section className="panel" aria-label="العملاء والولاء">
        <h1 className="panel-title">العملاء والولاء</h1>
        <BalanceSummary refreshKey={refreshKey} isOwner={isOwner} />
        {loyalty && (
          <div className="loyalty-settings">
            <label className="choice">
              <input type="checkbox" checked={loyalty.enabled} onChange={(e) => void saveLoyalty({ ...loyalty, enabled: e.target.checked })} />
              برنامج الولاء شغال
            </label>
            <div className="inline-row">
              <span>بعد</span>
              <input
                inputMode="decimal"
                aria-label="عدد المشتريات قبل المكافأة"
                value={loyalty.rewardAfter}
                onChange={(e) => setLoyalty({ ...loyalty, rewardAfter: integerField(e.target.value) })}
                onBlur={() => void saveLoyalty(loyalty)}
              />
              <span>صنف مدفوع، اللي بعده مجاني</span>
            </div>
            <p className="muted">الأقسام اللي بتاخد طوابع وتنفع تبقى المكافأة (من غير اختيار = كل الأصناف):</p>
            <div className="chip-row">
              {categories.map((c) => {
                const on = loyalty.categoryIds.includes(c.id);
                return (
                  <button
                    key={c.id}
                    type="button"
                    className={`chip ${on ? "is-selected" : ""}`}
                    aria-pressed={on}
                    onClick={() =>
                      void saveLoyalty({
                        ...loyalty,
                        categoryIds: on ? loyalty.categoryIds.filter((id) => id !== c.id) : [...loyalty.categoryIds, c.id],
                      })
                    }
                  >
                    {c.name}
                  </button>
                );
              })}
            </div>
          </div>
        )}
      </section>

      <div className="customers-columns">
        <section className="customers-list" aria-label="قائمة العملاء">
          <input
            type="search"
            value={search}
            disabled={awayDays !== 0}
            placeholder={awayDays !== 0 ? "البحث بيشتغل مع «الكل»" : "دوّر بالاسم أو التليفون"}
            onChange={(e) => setSearch(e.target.value)}
          />
          <div className="filter-bar">
            <span>اعرض:</span>
            {AWAY_FILTERS.map((f) => (
              <button
                key={f.days}
                type="button"
                className={`chip ${awayDays === f.days ? "is-selected" : ""}`}
                aria-pressed={awayDays === f.days}
                onClick={() => setAwayDays(f.days)}
              >
                {f.label}
              </button>
            ))}
          </div>
          {awayDays !== 0 && <p className="muted">ابعتلهم «وحشتنا» من زرار الواتساب.</p>}
          {customers.length === 0 ? (
            <EmptyState>
              {awayDays !== 0
                ? "مفيش عملاء بالشرط ده."
                : "مفيش عملاء لسه. أول ما الكاشير يكتب تليفون عميل وهو بيبيع، هيظهر هنا."}
            </EmptyState>
          ) : (
            <table className="table customers-table">
              <thead>
                <tr>
                  <th>العميل</th>
                  <th>زيارات</th>
                  <th>صرف</th>
                  <th>آخر زيارة</th>
                  <th>طوابع</th>
                  <th>واتساب</th>
                </tr>
              </thead>
              <tbody>
                {customers.map((c) => (
                  <tr
                    key={c.id}
                    data-customer={c.phone}
                    className={selected?.id === c.id ? "is-selected" : undefined}
                    onClick={() => void select(c)}
                  >
                    <td>
                      <div>{c.name || "—"}</div>
                      <small className="mono muted">{c.phone}</small>
                    </td>
                    <td>{c.visits}</td>
                    <td>{amountText(c.totalSpentCents)}</td>
                    <td>{dayText(c.lastVisitAt)}</td>
                    <td data-cell="stamps" className={c.rewardReady ? "text-ok strong" : undefined}>
                      {stampsText(c)}
                    </td>
                    <td>
                      <button
                        type="button"
                        className="button button-small"
                        title={c.rewardReady ? "ابعتله إن ليه صنف مجانًا" : "ابعتله «وحشتنا»"}
                        onClick={(e) => {
                          e.stopPropagation();
                          whatsapp(c, c.rewardReady ? "REWARD" : "WINBACK");
                        }}
                      >
                        {c.rewardReady ? "مكافأة 🎁" : "وحشتنا"}
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </section>

        <aside className="panel customer-detail" aria-label="بيانات العميل">
          {!selected ? (
            <p className="muted">اختار عميل عشان تشوف زياراته.</p>
          ) : (
            <>
              <div>
                <h2>{customerTitle(selected)}</h2>
                <div className="mono muted">{selected.phone}</div>
                <p data-summary>
                  {selected.visits} زيارة · {amountText(selected.totalSpentCents)} ج.م · الطوابع {selected.stamps}
                  {selected.rewardAfter > 0 ? ` من ${selected.rewardAfter}` : ""}
                </p>
              </div>
              <div className="form">
                <input placeholder="الاسم" value={edit.name} onChange={(e) => setEdit({ ...edit, name: e.target.value })} />
                <textarea rows={2} placeholder="ملاحظات" value={edit.notes} onChange={(e) => setEdit({ ...edit, notes: e.target.value })} />
                {edited && (
                  <button type="button" className="button button-primary" disabled={busy} onClick={() => void saveCustomer()}>
                    حفظ
                  </button>
                )}
              </div>
              <BalanceBox key={selected.id} customer={selected} isManager={isManager} isOwner={isOwner} onChanged={balanceChanged} />
              {favourites.length > 0 && (
                <div className="favourites">
                  <p>مشروباته وطلباته المفضلة:</p>
                  <ul className="visit-list">
                    {favourites.map((f, i) => (
                      <li key={`${f.productId}-${i}`} className="line-split">
                        <span>
                          {f.productName}
                          {f.optionsSummary ? ` · ${f.optionsSummary}` : ""}
                        </span>
                        <small className="muted">
                          {f.times} مرة · آخر مرة {dayText(f.lastOrderedAt)}
                        </small>
                      </li>
                    ))}
                  </ul>
                </div>
              )}
              {isManager && (
                <div className="inline-row">
                  <input
                    placeholder="+3 / -1"
                    aria-label="تعديل الطوابع"
                    value={stampInput}
                    onChange={(e) => setStampInput(e.target.value)}
                  />
                  <button type="button" className="button" disabled={busy} onClick={() => void adjustStamps()}>
                    تعديل الطوابع
                  </button>
                </div>
              )}
              <ul className="visit-list" aria-label="الزيارات">
                {visits.map((v) => {
                  const stamps = visitStamps(v.stampsDelta);
                  return (
                    <li key={v.orderId} data-visit={v.orderNumber}>
                      <div className="line-split">
                        <span>
                          {v.orderNumber} · {dayText(v.createdAt)}
                        </span>
                        <span>{amountText(v.totalCents)} ج.م</span>
                      </div>
                      <small className="muted">{v.items}</small>
                      {stamps && <div className={stamps.tone === "ok" ? "text-ok" : "text-warn"}>{stamps.text}</div>}
                    </li>
                  );
                })}
              </ul>
            </>
          )}
        </aside>
      </div>
    </div>
  );
}
