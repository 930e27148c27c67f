// Places the order a customer would place from a table's code or online, with no staff
// session, so it lands in the inbox as a new, unpaid order.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import * as api from "../../shell/commands";
import type { ModifierGroupDto, ProductDto } from "../../shell/commands";
import { Dialog, DialogAlert } from "../../shell/Dialog";
import { amountPlain } from "../../shell/format";
import { useActions, useCatalog, useRecords } from "../../shell/state/AppState";
import { tileDisabled } from "../pos/cart";
import { ChooseOptions } from "../pos/LineDialogs";
import { productOptions } from "../pos/options";
import { newClientRequestId } from "../pos/tender";
import {
  addPreviewLine,
  cartCents,
  cartQuantity,
  customerOrderInput,
  previewUi,
  sentText,
  type PreviewMode,
  type TableQrDto,
} from "./customerOrder";
import type { TableView } from "./tablesText";
import { PreviewCartLines, PreviewProducts } from "./PreviewParts";
import { useOrderOps } from "./useOrderOps";

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));
const usePreview = () => useSyncExternalStore(previewUi.subscribe, previewUi.get);

const MODES: [PreviewMode, string][] = [
  ["DINE_IN", "طاولة الصالة (QR)"],
  ["PICKUP", "استلام خارجي"],
  ["DELIVERY", "توصيل منازل"],
];

function CustomerPreviewDialog() {
  const p = usePreview();
  const { products } = useCatalog();
  const tables = (useRecords().tables as unknown as TableView[]).filter((t) => t.isActive);
  const { setError, setActiveTab, loadInboxCounters } = useActions();
  const ops = useOrderOps();

  const resolve = async (token: string) => {
    previewUi.set({ previewTableToken: token });
    if (token.trim() === "") {
      previewUi.set({ previewResolvedTable: null });
      return;
    }
    try {
      previewUi.set({ previewResolvedTable: await api.resolveTableQr<TableQrDto>(token.trim()) });
    } catch (reason) {
      previewUi.set({ previewResolvedTable: null });
      setError(message(reason));
    }
  };

  // Its own tables on every opening: the shared list is only filled by the screens that show
  // tables, so after a fresh sign-in it would still be empty.
  useEffect(() => {
    void ops.loadTables();
  }, [ops]);

  useEffect(() => {
    const token = previewUi.get().resolveOnOpen;
    if (token === null) return;
    previewUi.set({ resolveOnOpen: null });
    void resolve(token);
    // Once per opening from a table's card.
  }, [p.resolveOnOpen]);

  const close = () => previewUi.set({ isCustomerPreviewModal: false, previewSuccessMsg: null });
  const setCustomer = (patch: Partial<typeof p.customer>) => previewUi.set({ customer: { ...p.customer, ...patch } });

  // One order per confirmation: a second click while the first is on its way does nothing, and
  // the same order sent again after a failure carries the same request id, so the backend
  // answers it with the order it may already have made.
  const [sending, setSending] = useState(false);
  const inFlight = useRef(false);
  const request = useRef<{ input: string; id: string } | null>(null);

  const submit = async () => {
    if (inFlight.current) return;
    const built = customerOrderInput(p.previewMode, p.previewCart, p.previewTableToken, p.customer);
    if (!built.ok) {
      setError(built.error);
      return;
    }
    const text = JSON.stringify(built.input);
    if (request.current?.input !== text) request.current = { input: text, id: newClientRequestId() };
    inFlight.current = true;
    setSending(true);
    try {
      const order = await api.createUnifiedOrder<{ orderNumber: string }>(
        { ...built.input, clientRequestId: request.current.id },
        "CUSTOMER",
      );
      request.current = null;
      previewUi.set({ previewSuccessMsg: sentText(p.previewMode, order.orderNumber), previewCart: [] });
      void ops.loadOrderInbox();
      void loadInboxCounters();
      void ops.loadTables();
    } catch (reason) {
      setError(message(reason));
    } finally {
      inFlight.current = false;
      setSending(false);
    }
  };

  // A product with options opens the till's option dialog first.
  const [choosing, setChoosing] = useState<{ product: ProductDto; groups: ModifierGroupDto[] } | null>(null);
  const addLine = (product: ProductDto, options: Parameters<typeof addPreviewLine>[2] = []) =>
    previewUi.set({ previewCart: addPreviewLine(previewUi.get().previewCart, product, options) });
  const add = async (product: ProductDto) => {
    const groups = await productOptions(product.id);
    if (groups.length > 0) setChoosing({ product, groups });
    else addLine(product);
  };

  const resolved = p.previewResolvedTable;
  return (
    <Dialog title="محاكي تجربة طلب العميل (Customer Self-Ordering Proof)" onClose={close}>
      {p.previewSuccessMsg !== null ? (
        <div className="preview-success">
          <h3>تم إرسال الطلب بنجاح!</h3>
          <p>{p.previewSuccessMsg}</p>
          <div className="dialog-actions">
            <button type="button" className="button" onClick={() => previewUi.set({ previewSuccessMsg: null, previewCart: [] })}>
              إنشاء طلب تجريبي آخر
            </button>
            <button
              type="button"
              className="button button-primary"
              onClick={() => {
                close();
                setActiveTab("INBOX");
              }}
            >
              الانتقال لشاشة الوارد
            </button>
          </div>
        </div>
      ) : (
        <div className="form customer-preview">
          <p className="muted">محاكاة فورية محلية بنسبة 100% بدون أي اتصال بالإنترنت أو Cloud Realtime</p>
          <div className="segmented" role="group">
            {MODES.map(([mode, label]) => (
              <button key={mode} type="button" className={`choice ${p.previewMode === mode ? "is-selected" : ""}`} aria-pressed={p.previewMode === mode} onClick={() => previewUi.set({ previewMode: mode })}>
                {label}
              </button>
            ))}
          </div>
          {p.previewMode === "DINE_IN" ? (
            <label className="field">
              <span>اختر الطاولة (محاكاة مسح رمز الـ QR):</span>
              <select value={p.previewTableToken} onChange={(e) => void resolve(e.target.value)}>
                <option value="">-- اختر طاولة مسجلة --</option>
                {tables.map((t) => (
                  <option key={t.id} value={t.qrToken}>
                    طاولة {t.tableNumber}
                    {t.displayLabel ? ` (${t.displayLabel})` : ""}
                  </option>
                ))}
              </select>
              {resolved && (
                <small className="text-ok">
                  تم التحقق: طاولة {resolved.tableNumber} ({resolved.displayLabel || "صالة"}) — الحالة: {resolved.status}
                </small>
              )}
            </label>
          ) : (
            <>
              <label className="field">
                <span>اسم العميل *</span>
                <input placeholder="الاسم بالكامل..." value={p.customer.name} onChange={(e) => setCustomer({ name: e.target.value })} />
              </label>
              <label className="field">
                <span>رقم الهاتف *</span>
                <input value={p.customer.phone} onChange={(e) => setCustomer({ phone: e.target.value })} />
              </label>
              {p.previewMode === "DELIVERY" && (
                <label className="field">
                  <span>عنوان التوصيل بالتفصيل *</span>
                  <input value={p.customer.address} onChange={(e) => setCustomer({ address: e.target.value })} />
                </label>
              )}
            </>
          )}
          <p>قائمة المنتجات (أضف الأصناف للسلة):</p>
          <PreviewProducts products={products} cart={p.previewCart} soldOut={tileDisabled} onAdd={(product) => void add(product)} />
          <div className="form-section preview-cart">
            <p>
              سلة العميل ({cartQuantity(p.previewCart)} أصناف) <span>{amountPlain(cartCents(p.previewCart))} ج.م</span>
            </p>
            {p.previewCart.length === 0 ? (
              <p className="muted">السلة فارغة. اختر أصنافاً من القائمة أعلاه.</p>
            ) : (
              <PreviewCartLines cart={p.previewCart} onRemove={(line) => previewUi.set({ previewCart: p.previewCart.filter((x) => x !== line) })} />
            )}
          </div>
          <div className="dialog-actions">
            <button type="button" className="button" onClick={() => previewUi.set({ isCustomerPreviewModal: false })}>
              إغلاق
            </button>
            <button type="button" className="button button-primary" disabled={p.previewCart.length === 0 || sending} onClick={() => void submit()}>
              تأكيد وإرسال طلب العميل للـ Inbox
            </button>
          </div>
        </div>
      )}
      {choosing && (
        <ChooseOptions
          product={choosing.product}
          groups={choosing.groups}
          onAdd={(options) => {
            addLine(choosing.product, options);
            setChoosing(null);
          }}
          onCancel={() => setChoosing(null)}
          alert={<DialogAlert />}
        />
      )}
    </Dialog>
  );
}

export function CustomerPreviewHost() {
  const { isCustomerPreviewModal } = usePreview();
  return isCustomerPreviewModal ? <CustomerPreviewDialog /> : null;
}
