// Offers and coupons: the list with its summaries and use so far, and the inline form for
// discounts, combos and gifts with their days, hours and dates. The screen keeps its own lists.
import { useCallback, useEffect, useRef, useState } from "react";
import * as api from "../../shell/commands";
import type { CategoryDto, ProductDto } from "../../shell/commands";
import { readDecimal } from "../../shell/format";
import { useActions } from "../../shell/state/AppState";
import { errorText as message, useBusyAction } from "../../shell/useBusyAction";
import { centsShort } from "../../shell/units";
import {
  shortAmount,
  deleteQuestion,
  formFromPromotion,
  KINDS,
  newPromotionForm,
  promotionToSave,
  unreadAmount,
  summary,
  toggled,
  WEEKDAYS,
  withProduct,
  type GiftMode,
  type Promotion,
  type PromotionForm,
  type PromotionItem,
  type PromotionKind,
} from "./promotionForm";
import { EmptyState } from "../../shell/forms/FormParts";

export function PromotionsScreen() {
  const { setError } = useActions();
  const [promotions, setPromotions] = useState<Promotion[]>([]);
  const [categories, setCategories] = useState<CategoryDto[]>([]);
  const [products, setProducts] = useState<ProductDto[]>([]);
  const [form, setForm] = useState<PromotionForm | null>(null);
  const mounted = useRef(true);

  const loadList = useCallback(async () => {
    const rows = await api.promotionsList<Promotion[]>();
    if (mounted.current) setPromotions(rows);
  }, []);

  useEffect(() => {
    mounted.current = true;
    const fail = (reason: unknown) => mounted.current && setError(message(reason));
    loadList().catch(fail);
    api.listCategories(true).then((c) => mounted.current && setCategories(c), fail);
    api.listProducts(undefined, true).then((p) => mounted.current && setProducts(p), fail);
    return () => {
      mounted.current = false;
    };
  }, [loadList, setError]);

  const { busy, run } = useBusyAction(loadList);

  const save = async () => {
    if (!form) return;
    const unread = unreadAmount(form);
    if (unread) return setError(unread);
    const promotion = promotionToSave(form);
    const ok = await run(async () => {
      await api.promotionSave(promotion);
      return `اتحفظ العرض «${promotion.name}».`;
    });
    if (ok) setForm(null);
  };

  const remove = (p: Promotion) => {
    if (p.id === null || !window.confirm(deleteQuestion(p))) return;
    const id = p.id;
    void run(() => api.promotionDelete(id));
  };

  return (
    <div className="screen promotions-screen">
      <header className="screen-header">
        <h1>العروض والكوبونات</h1>
        {!form && (
          <button type="button" className="button button-primary" onClick={() => setForm(newPromotionForm())}>
            + عرض جديد
          </button>
        )}
      </header>

      {form && (
        <PromotionEditor
          form={form}
          categories={categories}
          products={products}
          onChange={setForm}
          busy={busy}
          onSave={() => void save()}
          onCancel={() => setForm(null)}
        />
      )}

      {promotions.length === 0 ? (
        <EmptyState>مفيش عروض لسه.</EmptyState>
      ) : (
        <ul className="promotion-list">
          {promotions.map((p) => (
            <li key={p.id} data-promotion={p.name} className={p.isActive ? undefined : "is-dimmed"}>
              <div>
                <strong>{p.name}</strong>
                {!p.isActive && <span className="muted"> (متوقف)</span>}
                <p className="promotion-summary">{summary(p)}</p>
                {(p.timesUsed ?? 0) > 0 && (
                  <small className="text-ok">
                    اتستخدم {p.timesUsed} مرة · خصم {shortAmount(p.totalDiscountCents ?? 0)} ج.م
                  </small>
                )}
              </div>
              <div className="row-actions">
                <button type="button" className="button button-small" disabled={busy} onClick={() => void run(() => api.promotionSave(toggled(p)))}>
                  {p.isActive ? "إيقاف" : "تشغيل"}
                </button>
                <button type="button" className="button button-small" onClick={() => setForm(formFromPromotion(p))}>
                  تعديل
                </button>
                <button type="button" className="button button-small button-danger-quiet" disabled={busy} onClick={() => remove(p)}>
                  مسح
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

const price = (p: ProductDto) => centsShort(p.sellingPriceCents);

function ProductChoice({
  products,
  value,
  onChange,
  placeholder,
  label,
}: {
  products: ProductDto[];
  value: number | null;
  onChange(id: number | null): void;
  placeholder: string;
  label: string;
}) {
  return (
    <select aria-label={label} value={value ?? ""} onChange={(e) => onChange(e.target.value ? Number(e.target.value) : null)}>
      <option value="">{placeholder}</option>
      {products.map((p) => (
        <option key={p.id} value={p.id}>
          {p.name} — {price(p)} ج.م
        </option>
      ))}
    </select>
  );
}

function Chips({ items, prefix = "", onRemove }: { items: PromotionItem[]; prefix?: string; onRemove(id: number): void }) {
  return (
    <div className="picker-chips">
      {items.map((i) => (
        <span key={i.productId} className="chip">
          {prefix}
          {i.productName}{" "}
          <button type="button" className="button-link" aria-label={`شيل ${i.productName}`} onClick={() => onRemove(i.productId)}>
            ✕
          </button>
        </span>
      ))}
    </div>
  );
}

function PromotionEditor({
  form,
  categories,
  products,
  busy,
  onChange,
  onSave,
  onCancel,
}: {
  form: PromotionForm;
  categories: CategoryDto[];
  products: ProductDto[];
  busy: boolean;
  onChange(form: PromotionForm): void;
  onSave(): void;
  onCancel(): void;
}) {
  const [comboChoice, setComboChoice] = useState<number | null>(null);
  const [giftChoice, setGiftChoice] = useState<number | null>(null);
  const p = form.promotion;
  const set = (patch: Partial<Promotion>) => onChange({ ...form, promotion: { ...p, ...patch } });
  const setForm = (patch: Partial<PromotionForm>) => onChange({ ...form, ...patch });
  const productById = (id: number | null) => products.find((x) => x.id === id) ?? null;
  const numberOrNone = (text: string) => (text.trim() === "" ? null : readDecimal(text));
  const without = (items: PromotionItem[], id: number) => items.filter((i) => i.productId !== id);
  const comboSum = p.items.reduce((sum, i) => sum + (productById(i.productId)?.sellingPriceCents ?? 0) * i.quantity, 0);

  const minimumField = (
    <label className="field">
      <span>أقل طلب</span>
      <span className="input-with-unit">
        <input inputMode="decimal" value={form.minimum} onChange={(e) => setForm({ minimum: e.target.value })} />
        ج.م
      </span>
    </label>
  );

  return (
    <form noValidate
      className="panel form promotion-form"
      onSubmit={(e) => {
        e.preventDefault();
        onSave();
      }}
    >
      <div className="form-grid">
        <input aria-label="اسم العرض" placeholder="اسم العرض" value={p.name} onChange={(e) => set({ name: e.target.value })} />
        <select aria-label="نوع العرض" value={p.kind} onChange={(e) => set({ kind: e.target.value as PromotionKind })}>
          {KINDS.map(([k, label]) => (
            <option key={k} value={k}>
              {label}
            </option>
          ))}
        </select>
      </div>

      {p.kind === "PERCENT" && (
        <label className="field">
          <span>النسبة</span>
          <span className="input-with-unit">
            <input inputMode="decimal" value={p.percent ?? ""} onChange={(e) => set({ percent: numberOrNone(e.target.value) })} />
            %
          </span>
        </label>
      )}
      {p.kind === "AMOUNT" && (
        <label className="field">
          <span>المبلغ</span>
          <span className="input-with-unit">
            <input inputMode="decimal" value={form.amount} onChange={(e) => setForm({ amount: e.target.value })} />
            ج.م
          </span>
        </label>
      )}

      {p.kind === "GIFT" && (
        <fieldset className="form-section">
          <label className="field">
            <span>1. العميل ياخد الهدية لما يطلب:</span>
            <select
              aria-label="شرط الهدية"
              value={form.triggerByProducts ? "PRODUCTS" : (p.categoryId ?? "")}
              onChange={(e) => {
                const v = e.target.value;
                if (v === "PRODUCTS") return setForm({ triggerByProducts: true });
                onChange({ ...form, triggerByProducts: false, promotion: { ...p, categoryId: v ? Number(v) : null } });
              }}
            >
              <option value="">اختار…</option>
              {categories.map((c) => (
                <option key={c.id} value={c.id}>
                  أي صنف من قسم {c.name}
                </option>
              ))}
              <option value="PRODUCTS">أصناف محددة…</option>
            </select>
          </label>
          {form.triggerByProducts && (
            <>
              <select
                aria-label="أصناف الشرط"
                value=""
                onChange={(e) => {
                  const chosen = productById(Number(e.target.value));
                  if (chosen) set({ items: withProduct(p.items, chosen, false) });
                }}
              >
                <option value="">+ ضيف صنف…</option>
                {products.map((x) => (
                  <option key={x.id} value={x.id}>
                    {x.name}
                  </option>
                ))}
              </select>
              <Chips items={p.items} onRemove={(id) => set({ items: without(p.items, id) })} />
            </>
          )}

          <span>2. الهدايا اللي العميل يختار منها:</span>
          <div className="row-actions">
            <ProductChoice products={products} value={giftChoice} onChange={setGiftChoice} placeholder="اختار صنف…" label="صنف الهدية" />
            <button
              type="button"
              className="button button-small"
              disabled={giftChoice === null}
              onClick={() => {
                const chosen = productById(giftChoice);
                if (chosen) set({ giftItems: withProduct(p.giftItems, chosen, false) });
              }}
            >
              إضافة للهدايا
            </button>
          </div>
          <Chips items={p.giftItems} prefix="🎁 " onRemove={(id) => set({ giftItems: without(p.giftItems, id) })} />

          <label className="field">
            <span>3. الهدية:</span>
            <select aria-label="نوع الهدية" value={form.giftMode} onChange={(e) => setForm({ giftMode: e.target.value as GiftMode })}>
              <option value="FREE">مجانًا</option>
              <option value="PERCENT">عليها خصم نسبة</option>
              <option value="AMOUNT">عليها خصم مبلغ</option>
            </select>
          </label>
          {form.giftMode === "PERCENT" && (
            <span className="input-with-unit">
              <input inputMode="decimal" aria-label="نسبة خصم الهدية" value={p.percent ?? ""} onChange={(e) => set({ percent: numberOrNone(e.target.value) })} />
              %
            </span>
          )}
          {form.giftMode === "AMOUNT" && (
            <span className="input-with-unit">
              <input inputMode="decimal" aria-label="مبلغ خصم الهدية" value={form.amount} onChange={(e) => setForm({ amount: e.target.value })} />
              ج.م
            </span>
          )}
          {minimumField}
          <label className="choice">
            <input type="radio" name="stacks" checked={p.stacks} onChange={() => set({ stacks: true })} />
            يتجمع مع الكوبونات والعروض التانية
          </label>
          <label className="choice">
            <input type="radio" name="stacks" checked={!p.stacks} onChange={() => set({ stacks: false })} />
            ياخد الأحسن بس (هو أو العرض التاني)
          </label>
        </fieldset>
      )}

      {(p.kind === "PERCENT" || p.kind === "AMOUNT") && (
        <div className="form-grid">
          <label className="field">
            <span>على</span>
            <select value={p.categoryId ?? ""} onChange={(e) => set({ categoryId: e.target.value ? Number(e.target.value) : null })}>
              <option value="">الطلب كله</option>
              {categories.map((c) => (
                <option key={c.id} value={c.id}>
                  قسم {c.name}
                </option>
              ))}
            </select>
          </label>
          <label className="field">
            <span>كود كوبون (اختياري)</span>
            <input className="uppercase" value={p.couponCode ?? ""} onChange={(e) => set({ couponCode: e.target.value })} />
          </label>
          {minimumField}
        </div>
      )}

      {p.kind === "COMBO" && (
        <fieldset className="form-section">
          <div className="row-actions">
            <ProductChoice products={products} value={comboChoice} onChange={setComboChoice} placeholder="اختار صنف…" label="صنف الكومبو" />
            <button
              type="button"
              className="button button-small"
              disabled={comboChoice === null}
              onClick={() => {
                const chosen = productById(comboChoice);
                if (chosen) set({ items: withProduct(p.items, chosen, true) });
              }}
            >
              إضافة للكومبو
            </button>
          </div>
          <ul className="combo-lines">
            {p.items.map((i) => (
              <li key={i.productId}>
                {i.quantity} × {i.productName} ({centsShort((productById(i.productId)?.sellingPriceCents ?? 0) * i.quantity)} ج.م){" "}
                <button type="button" className="button-link" aria-label={`شيل ${i.productName}`} onClick={() => set({ items: without(p.items, i.productId) })}>
                  ✕
                </button>
              </li>
            ))}
          </ul>
          {p.items.length > 0 && <p className="muted">سعرهم منفصلين: {centsShort(comboSum)} ج.م</p>}
          <label className="field">
            <span>سعر الكومبو</span>
            <span className="input-with-unit">
              <input inputMode="decimal" value={form.combo} onChange={(e) => setForm({ combo: e.target.value })} />
              ج.م
            </span>
          </label>
        </fieldset>
      )}

      <fieldset className="form-section">
        <legend>المواعيد (سيبها فاضية = طول الوقت)</legend>
        <div className="picker-chips">
          {WEEKDAYS.map((name, day) => {
            const on = p.days.includes(day);
            return (
              <button
                key={day}
                type="button"
                className={`chip ${on ? "is-selected" : ""}`}
                aria-pressed={on}
                onClick={() => set({ days: on ? p.days.filter((d) => d !== day) : [...p.days, day] })}
              >
                {name}
              </button>
            );
          })}
        </div>
        <div className="form-grid">
          <label className="field">
            <span>من الساعة</span>
            <input type="time" value={p.startTime ?? ""} onChange={(e) => set({ startTime: e.target.value })} />
          </label>
          <label className="field">
            <span>لـ</span>
            <input type="time" aria-label="لحد الساعة" value={p.endTime ?? ""} onChange={(e) => set({ endTime: e.target.value })} />
          </label>
          <label className="field">
            <span>من يوم</span>
            <input type="date" value={p.validFrom ?? ""} onChange={(e) => set({ validFrom: e.target.value })} />
          </label>
          <label className="field">
            <span>لـ</span>
            <input type="date" aria-label="لحد يوم" value={p.validTo ?? ""} onChange={(e) => set({ validTo: e.target.value })} />
          </label>
        </div>
      </fieldset>

      <div className="dialog-actions">
        <button type="submit" className="button button-primary" disabled={busy}>
          حفظ
        </button>
        <button type="button" className="button" onClick={onCancel}>
          إلغاء
        </button>
      </div>
    </form>
  );
}
