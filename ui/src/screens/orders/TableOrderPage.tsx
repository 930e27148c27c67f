// The page a guest's phone opens from a table's code: no sign-in, only the table's token, which
// reads the menu and sends the order for that table to the inbox as a new, unpaid order.
import { useEffect, useState } from "react";
import { createUnifiedOrder, tableMenu } from "../../shell/commands";
import { amountPlain } from "../../shell/format";
import { ChooseOptions } from "../pos/LineDialogs";
import {
  addPreviewLine,
  cartCents,
  cartQuantity,
  customerOrderInput,
  type MenuProduct,
  type PreviewLine,
  type TableQrDto,
} from "./customerOrder";
import { PreviewCartLines, PreviewProducts } from "./PreviewParts";

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));
const noCustomer = { name: "", phone: "", address: "" };

export function TableOrderPage({ token }: { token: string }) {
  const [table, setTable] = useState<TableQrDto | null>(null);
  const [products, setProducts] = useState<MenuProduct[]>([]);
  const [cart, setCart] = useState<PreviewLine[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // The product whose options the guest is choosing.
  const [choosing, setChoosing] = useState<MenuProduct | null>(null);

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

  const add = (product: MenuProduct) => {
    if ((product.modifierGroups ?? []).length > 0) setChoosing(product);
    else setCart(addPreviewLine(cart, product));
  };

  const alert = error !== null && (
    <div className="banner banner-error" role="alert">
      <span>
        <strong>تنبيه:</strong> {error}
      </span>
    </div>
  );

  return (
    <main className="table-order-page" data-route="order">
      <header className="screen-header">
        <h1>{table ? `طاولة ${table.tableNumber}` : "الطلب من الطاولة"}</h1>
        {table && <p className="muted">{table.displayLabel || "الصالة"}</p>}
      </header>
      {alert}
      {sent !== null && (
        <div className="banner banner-notice" role="status">
          <span>اتبعت طلبك رقم #{sent} للكاشير. هيوصلك على الطاولة والدفع عند الاستلام.</span>
        </div>
      )}
      {table && (
        <>
          <PreviewProducts products={products} cart={cart} soldOut={(product) => product.soldOut === true} onAdd={add} />
          <section className="form-section preview-cart" aria-label="طلبك">
            <p>
              طلبك ({cartQuantity(cart)} أصناف) <span data-total="cart">{amountPlain(cartCents(cart))} ج.م</span>
            </p>
            {cart.length === 0 ? (
              <p className="muted">السلة فارغة. اختر أصنافاً من القائمة أعلاه.</p>
            ) : (
              <PreviewCartLines cart={cart} onRemove={(line) => setCart(cart.filter((x) => x !== line))} />
            )}
            <button type="button" className="button button-primary button-wide" disabled={cart.length === 0 || busy} onClick={() => void send()}>
              إرسال الطلب
            </button>
          </section>
        </>
      )}
      {choosing && (
        <ChooseOptions
          product={choosing}
          groups={choosing.modifierGroups ?? []}
          onAdd={(options) => {
            setCart(addPreviewLine(cart, choosing, options));
            setChoosing(null);
          }}
          onCancel={() => setChoosing(null)}
          alert={alert}
        />
      )}
    </main>
  );
}
