// The page a guest's phone opens from a table's code: no sign-in, only the table's token, which
// reads the menu and sends the order for that table to the inbox as a new, unpaid order.
import { useEffect, useState } from "react";
import { createUnifiedOrder, tableMenu } from "../../shell/commands";
import { amountPlain, amountText } from "../../shell/format";
import {
  addPreviewLine,
  cartCents,
  cartQuantity,
  customerOrderInput,
  type MenuProduct,
  type PreviewLine,
  type TableQrDto,
} from "./customerOrder";

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));
const noCustomer = { name: "", phone: "", address: "" };

export function TableOrderPage({ token }: { token: string }) {
  const [table, setTable] = useState<TableQrDto | null>(null);
  const [products, setProducts] = useState<MenuProduct[]>([]);
  const [cart, setCart] = useState<PreviewLine[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    tableMenu<{ table: TableQrDto; products: MenuProduct[] }>(token).then(
      (menu) => {
        setTable(menu.table);
        setProducts(menu.products);
      },
      (reason) => setError(message(reason)),
    );
  }, [token]);

  const send = async () => {
    const built = customerOrderInput("DINE_IN", cart, token, noCustomer, null);
    if (!built.ok) {
      setError(built.error);
      return;
    }
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      const order = await createUnifiedOrder<{ orderNumber: string }>(built.input, "CUSTOMER");
      setCart([]);
      setSent(order.orderNumber);
    } catch (reason) {
      setError(message(reason));
    } finally {
      setBusy(false);
    }
  };

  return (
    <main className="table-order-page" data-route="order">
      <header className="screen-header">
        <h1>{table ? `طاولة ${table.tableNumber}` : "الطلب من الطاولة"}</h1>
        {table && <p className="muted">{table.displayLabel || "الصالة"}</p>}
      </header>
      {error !== null && (
        <div className="banner banner-error" role="alert">
          <span>
            <strong>تنبيه:</strong> {error}
          </span>
        </div>
      )}
      {sent !== null && (
        <div className="banner banner-notice" role="status">
          <span>اتبعت طلبك رقم #{sent} للكاشير. هيوصلك على الطاولة والدفع عند الاستلام.</span>
        </div>
      )}
      {table && (
        <>
          <div className="preview-products">
            {products.map((product) => {
              const inCart = cart.find((l) => l.product.id === product.id);
              return (
                <div key={product.id} className="preview-product" data-product={product.name}>
                  <span>{product.name}</span>
                  <span>{amountText(product.sellingPriceCents)} ج.م</span>
                  <button type="button" className="button button-small" onClick={() => setCart(addPreviewLine(cart, product))}>
                    {inCart ? `+ أضف (${inCart.quantity})` : "+ إضافة"}
                  </button>
                </div>
              );
            })}
          </div>
          <section className="form-section preview-cart" aria-label="طلبك">
            <p>
              طلبك ({cartQuantity(cart)} أصناف) <span data-total="cart">{amountPlain(cartCents(cart))} ج.م</span>
            </p>
            {cart.length === 0 ? (
              <p className="muted">السلة فارغة. اختر أصنافاً من القائمة أعلاه.</p>
            ) : (
              cart.map((l) => (
                <p key={l.product.id} className="pos-total-row">
                  <span>
                    {l.product.name} × {l.quantity}
                  </span>
                  <span>{amountPlain(l.product.sellingPriceCents * l.quantity)}</span>
                  <button type="button" className="icon-button" aria-label={`إزالة ${l.product.name}`} onClick={() => setCart(cart.filter((x) => x !== l))}>
                    ✕
                  </button>
                </p>
              ))
            )}
            <button type="button" className="button button-primary button-wide" disabled={cart.length === 0 || busy} onClick={() => void send()}>
              إرسال الطلب
            </button>
          </section>
        </>
      )}
    </main>
  );
}
