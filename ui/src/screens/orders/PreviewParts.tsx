// What the customer-order dialog and a table's page both draw: the products a guest may add,
// each sold-out one shown as such and not addable, and the lines of the guest's cart.
import { amountPlain, amountText } from "../../shell/format";
import { lineCents, productQuantity, type MenuProduct, type PreviewLine } from "./customerOrder";

export function PreviewProducts<P extends MenuProduct>({
  products,
  cart,
  soldOut,
  onAdd,
}: {
  products: readonly P[];
  cart: readonly PreviewLine[];
  soldOut(product: P): boolean;
  onAdd(product: P): void;
}) {
  return (
    <div className="preview-products">
      {products.map((product) => {
        const inCart = productQuantity(cart, product.id);
        const out = soldOut(product);
        return (
          <div key={product.id} className="preview-product" data-product={product.name} data-sold-out={out || undefined}>
            <span>{product.name}</span>
            <span>{amountText(product.sellingPriceCents)} ج.م</span>
            {out ? (
              <button type="button" className="button button-small" disabled>
                نفد
              </button>
            ) : (
              <button type="button" className="button button-small" onClick={() => onAdd(product)}>
                {inCart > 0 ? `+ أضف (${inCart})` : "+ إضافة"}
              </button>
            )}
          </div>
        );
      })}
    </div>
  );
}

export function PreviewCartLines({ cart, onRemove }: { cart: readonly PreviewLine[]; onRemove(line: PreviewLine): void }) {
  return (
    <>
      {cart.map((l, i) => (
        <p key={i} className="pos-total-row" data-line={l.product.name}>
          <span>
            {l.product.name} × {l.quantity}
            {l.modifiers.length > 0 && <span className="muted"> ({l.modifiers.map((m) => m.name).join("، ")})</span>}
          </span>
          <span>{amountPlain(lineCents(l))}</span>
          <button type="button" className="icon-button" aria-label={`إزالة ${l.product.name}`} onClick={() => onRemove(l)}>
            ✕
          </button>
        </p>
      ))}
    </>
  );
}
