// The counter: the product grid with its category chips and search on one side, the current
// order on the other (lines, held carts, gift offers, add-ons, the customer, the totals and the
// way to checkout).
import { useEffect, useState } from "react";
import * as api from "../../shell/commands";
import type { ItemNotesMode, ProductDto } from "../../shell/commands";
import { amountPlain, amountText } from "../../shell/format";
import { Figure } from "../../shell/forms/Figure";
import { redBannerText, SESSION_ENDED } from "../../shell/refusals";
import {
  useActions,
  useBanners,
  useCatalog,
  usePos,
  usePosActions,
  useShifts,
} from "../../shell/state/AppState";
import { addonKey, DISCOUNT_LABEL, giftCounts, giftKindText, lineTotalOf, piecesOf, removeLine, stockBadge, tileDisabled } from "./cart";
import { CheckoutDialog, SaleSummaryDialog } from "./CheckoutDialog";
import { CustomerPanel } from "./CustomerPanel";
import { HeldCarts } from "./HeldCarts";
import { ModifierDialog, NoteDialog } from "./LineDialogs";
import type { AddonSuggestion, PromotionDto } from "./types";

const SEARCH_DELAY_MS = 150;
const ADDON_DELAY_MS = 300;

function ProductGrid() {
  const { categories, products, selectedCategoryId } = useCatalog();
  // An empty grid because the backend refused the session is not a café without products.
  const { sessionEnded } = useBanners();
  const { searchText } = usePos();
  const pos = usePosActions();
  const { setSelectedCategoryId, loadGridProducts } = useActions();

  // The grid follows the search text and the chosen category, a moment after the last change.
  useEffect(() => {
    const timer = window.setTimeout(() => {
      loadGridProducts().catch((reason) =>
        console.error("Failed to filter the products:", reason instanceof Error ? reason.message : reason),
      );
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [searchText, selectedCategoryId, loadGridProducts]);

  return (
    <section className="pos-products" aria-label="المنتجات">
      <div className="pos-search">
        <input
          type="search"
          aria-label="بحث"
          placeholder="بحث باسم المنتج أو الباركود"
          value={searchText}
          onChange={(e) => pos.setSearchText(e.target.value)}
        />
        <button type="button" className="button" onClick={() => pos.setSearchText("")}>
          مسح
        </button>
      </div>
      <div className="pos-chips" role="group" aria-label="الأقسام">
        <button
          type="button"
          className={`chip ${selectedCategoryId === null ? "is-selected" : ""}`}
          aria-pressed={selectedCategoryId === null}
          onClick={() => setSelectedCategoryId(null)}
        >
          الكل ({products.length})
        </button>
        {categories.map((c) => (
          <button
            key={c.id}
            type="button"
            className={`chip ${selectedCategoryId === c.id ? "is-selected" : ""}`}
            aria-pressed={selectedCategoryId === c.id}
            onClick={() => setSelectedCategoryId(c.id)}
          >
            {c.name}
          </button>
        ))}
      </div>
      {products.length === 0 ? (
        <p className="muted pos-empty">{sessionEnded ? SESSION_ENDED : "لم يتم العثور على منتجات"}</p>
      ) : (
        <div className="pos-grid">
          {products.map((p) => (
            <ProductTile key={p.id} product={p} onChoose={() => void pos.handleProductClick(p)} />
          ))}
        </div>
      )}
    </section>
  );
}

function ProductTile({ product, onChoose }: { product: ProductDto; onChoose(): void }) {
  const badge = stockBadge(product);
  return (
    <button type="button" className="pos-tile" data-product={product.name} disabled={tileDisabled(product)} onClick={onChoose}>
      <span className="pos-tile-name">{product.name}</span>
      <span className="pos-tile-category muted">{product.categoryName || "عام"}</span>
      {badge && <span className={`badge ${badge.warn ? "tone-warn" : "tone-muted"}`}>{badge.text}</span>}
      <span className="pos-tile-price">{amountPlain(product.sellingPriceCents)} ج.م</span>
    </button>
  );
}

function CartLines({ notesMode, onNote }: { notesMode: ItemNotesMode; onNote(index: number): void }) {
  const { cart, recalculatedCart } = usePos();
  const pos = usePosActions();
  if (cart.length === 0) return <p className="muted pos-cart-empty">السلة فارغة. انقر على المنتجات لإضافتها للطلب.</p>;
  return (
    <ul className="pos-lines">
      {cart.map((line, i) => (
        <li key={i} className="pos-line" data-line={line.product.name}>
          <div className="pos-line-text">
            <span className="pos-line-name">
              {line.giftPromotionId !== undefined && "🎁 هدية · "}
              {line.product.name}
            </span>
            {line.modifiers.length > 0 && (
              <span className="pos-line-options muted">{line.modifiers.map((m) => m.name).join("، ")}</span>
            )}
            {notesMode !== "OFF" && line.note && <span className="pos-line-note">* {line.note}</span>}
          </div>
          <div className="pos-line-controls">
            <button type="button" className="button button-small" aria-label="-" onClick={() => pos.updateCartQuantity(i, -1)}>
              -
            </button>
            <span className="pos-line-qty">{line.quantity}</span>
            <button type="button" className="button button-small" aria-label="+" onClick={() => pos.updateCartQuantity(i, 1)}>
              +
            </button>
            <span className="pos-line-total">{amountPlain(lineTotalOf(cart, recalculatedCart, i))} ج.م</span>
          </div>
          <div className="pos-line-actions">
            {notesMode !== "OFF" && (
              <button type="button" className="button-link" onClick={() => onNote(i)}>
                {line.note ? "تعديل الملاحظة" : "+ ملاحظة"}
              </button>
            )}
            <button type="button" className="button-link danger" onClick={() => pos.setCart(removeLine(cart, i))}>
              حذف
            </button>
          </div>
        </li>
      ))}
    </ul>
  );
}

function GiftPanels({ promos }: { promos: PromotionDto[] }) {
  const { cart } = usePos();
  const { products } = useCatalog();
  const pos = usePosActions();
  return (
    <>
      {promos.map((promo) => {
        const { qualifying, gift } = giftCounts(promo, cart);
        if (qualifying === 0 && gift === 0) return null;
        return (
          <div key={promo.id} className="pos-gift panel" data-promotion={promo.name}>
            <strong>
              🎁 {promo.name} — هدية {giftKindText(promo)} ({gift}/{qualifying})
            </strong>
            <div className="pos-gift-actions">
              {gift > 0 && (
                <button
                  type="button"
                  className="button button-small"
                  onClick={() => pos.setCart(cart.filter((l) => l.giftPromotionId !== promo.id))}
                >
                  إلغاء الهدية
                </button>
              )}
              {gift < qualifying &&
                promo.giftItems.map((item) => {
                  const name = item.productName || products.find((p) => p.id === item.productId)?.name || "";
                  return (
                    <button
                      key={item.productId}
                      type="button"
                      className="button button-small"
                      onClick={() => void pos.addGift(promo, item.productId, name)}
                    >
                      {name}
                    </button>
                  );
                })}
            </div>
          </div>
        );
      })}
    </>
  );
}

function Addons() {
  const { cart } = usePos();
  const pos = usePosActions();
  const [suggestions, setSuggestions] = useState<AddonSuggestion[]>([]);
  const key = addonKey(cart);
  useEffect(() => {
    if (key === "") {
      setSuggestions([]);
      return;
    }
    let alive = true;
    const ids = key.split(",").map(Number);
    const timer = window.setTimeout(() => {
      api.suggestAddons<AddonSuggestion[]>(ids).then(
        (found) => alive && setSuggestions(found),
        () => alive && setSuggestions([]),
      );
    }, ADDON_DELAY_MS);
    return () => {
      alive = false;
      window.clearTimeout(timer);
    };
  }, [key]);
  if (suggestions.length === 0) return null;
  return (
    <div className="pos-addons">
      <span className="muted">الزباين بياخدوا معاه</span>
      <div className="pos-chips">
        {suggestions.map((s) => (
          <button
            key={s.productId}
            type="button"
            className="chip"
            title={`اتطلب معاه ${s.together} مرة في آخر شهرين`}
            onClick={async () => {
              const product = await pos.findProduct(s.productId);
              if (product) await pos.handleProductClick(product);
            }}
          >
            + {s.name} {amountText(s.priceCents)} ج.م
          </button>
        ))}
      </div>
    </div>
  );
}

function Totals() {
  const { recalculatedCart, pricingRefusal, discountEgp, cart } = usePos();
  // Under the ended session's banner the cart does not say it a second time.
  const refusalShown = redBannerText(pricingRefusal, useBanners().sessionEnded);
  const pos = usePosActions();
  const { activeShift } = useShifts();
  const grand = recalculatedCart?.grandTotalCents ?? 0;
  return (
    <div className="pos-totals">
      <div className="pos-total-row">
        <span>المجموع الفرعي</span>
        <span data-total="subtotal">{pricingRefusal ? "—" : `${amountText(recalculatedCart?.subtotalCents ?? 0)} ج.م`}</span>
      </div>
      <label className="pos-total-row">
        <span>{DISCOUNT_LABEL} (ج.م)</span>
        <input
          inputMode="decimal"
          className="pos-discount"
          value={discountEgp}
          onChange={(e) => pos.setDiscountEgp(e.target.value)}
        />
      </label>
      {(recalculatedCart?.appliedPromotions ?? []).map((p, i) => (
        <div key={i} className="pos-total-row pos-promo" data-promotion={p.name}>
          <span>
            {p.kind === "LOYALTY" ? "🎁 " : ""}
            {p.name}
          </span>
          <span>
            <Figure cents={-p.discountCents} /> ج.م
          </span>
        </div>
      ))}
      <div className="pos-total-row pos-grand">
        <span>الإجمالي النهائي</span>
        <span data-total="grand">{pricingRefusal ? "—" : `${amountPlain(grand)} ج.م`}</span>
      </div>
      {refusalShown && (
        <p className="pos-pricing-refusal" role="alert" id="pos-pricing-refusal">
          {refusalShown}
        </p>
      )}
      <button
        type="button"
        className="button button-primary button-wide pos-checkout"
        disabled={cart.length === 0 || !activeShift || pricingRefusal !== null}
        aria-describedby={refusalShown ? "pos-pricing-refusal" : undefined}
        onClick={() => pos.openCheckout()}
      >
        {!activeShift ? "الوردية مغلقة — افتح وردية" : pricingRefusal ? "الدفع مستني تصحيح الطلب" : "إتمام الدفع والفاتورة"}
      </button>
    </div>
  );
}

export function PosScreen() {
  const { cart } = usePos();
  const pos = usePosActions();
  const [notesMode, setNotesMode] = useState<ItemNotesMode>("BAR");
  const [presets, setPresets] = useState<string[]>([]);
  const [giftPromos, setGiftPromos] = useState<PromotionDto[]>([]);
  const [noteIndex, setNoteIndex] = useState<number | null>(null);

  useEffect(() => {
    let alive = true;
    api.getStoreSettings().then(
      (s) => {
        if (!alive) return;
        setNotesMode(s.itemNotesMode ?? "BAR");
        setPresets(s.itemNotePresets ?? []);
      },
      () => undefined,
    );
    api.promotionsActiveNow<PromotionDto[]>().then(
      (all) => alive && setGiftPromos(all.filter((p) => p.kind === "GIFT")),
      () => alive && setGiftPromos([]),
    );
    return () => {
      alive = false;
    };
  }, []);

  return (
    <div className="pos-screen">
      <ProductGrid />
      <aside className="pos-order" aria-label="طلب العميل الحالي">
        <header className="pos-order-header">
          <h2>طلب العميل الحالي</h2>
          <span className="badge tone-muted">{piecesOf(cart)} قطعة</span>
          <HeldCarts />
          <button type="button" className="button button-small" disabled={cart.length === 0} onClick={() => pos.setCart([])}>
            إفراغ
          </button>
        </header>
        <div className="pos-order-body">
          <CartLines notesMode={notesMode} onNote={setNoteIndex} />
          <GiftPanels promos={giftPromos} />
          <Addons />
          <CustomerPanel />
        </div>
        <Totals />
      </aside>
      <ModifierDialog />
      {noteIndex !== null && cart[noteIndex] && (
        <NoteDialog index={noteIndex} presets={presets} onClose={() => setNoteIndex(null)} />
      )}
      <CheckoutDialog />
      <SaleSummaryDialog />
    </div>
  );
}
