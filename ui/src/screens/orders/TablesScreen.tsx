// The dining tables as cards with their live status and open orders: add, rename, switch on
// and off (owners and managers), put back to available, and each table's self-ordering card.
import { useEffect, useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { DialogActions, EmptyState, KnownCount } from "../../shell/forms/FormParts";
import { useActions, useCounters, usePermissions, useRecords, useSession } from "../../shell/state/AppState";
import { useBusyAction } from "../../shell/useBusyAction";
import { openCustomerPreview } from "./customerOrder";
import { useOrderOps } from "./useOrderOps";
import { NO_ORDERING_SITE, orderingLink, orderingSite, PUSH_SUFFIX, tableStatus, type PushOutcome, type TableView } from "./tablesText";
import { TitleText } from "../../shell/TitleText";

// The rename's own refusal of a blank name.
const BLANK_TABLE_NAME = "اكتب اسم الطاولة كما يظهر للزبون.";

export function useTablePush() {
  const { setConnectorStatus } = useActions();
  return async (): Promise<string> => {
    let outcome: PushOutcome;
    try {
      const status = await api.connectorStatus();
      setConnectorStatus(status);
      if (status.isPaired === false || status.state === "REVOKED") outcome = "unpaired";
      else {
        await api.connectorSyncTables();
        outcome = "pushed";
      }
    } catch {
      outcome = "failed";
    }
    return PUSH_SUFFIX[outcome];
  };
}

// A table dialog's write: on success the dialog closes, the list reloads and the notice waits
// for the push; on failure the dialog stays with its input. One write at a time.
function useTableWrite(onClose: () => void, onSaved: () => void) {
  const push = useTablePush();
  const { busy, run } = useBusyAction();
  const save = (write: () => Promise<unknown>, done: string) =>
    run(async () => {
      await write();
      onClose();
      onSaved();
      return done + (await push());
    });
  return { busy, save };
}

function AddTableDialog({ onClose, onSaved }: { onClose(): void; onSaved(): void }) {
  const { busy, save } = useTableWrite(onClose, onSaved);
  const [number, setNumber] = useState("");
  const [label, setLabel] = useState("");
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const displayLabel = label.trim();
    void save(
      () => api.createTable({ tableNumber: number.trim(), ...(displayLabel !== "" ? { displayLabel } : {}) }),
      "تم إنشاء الطاولة بنجاح",
    );
  };
  return (
    <Dialog title="إضافة طاولة جديدة" onClose={onClose}>
      <form className="form" noValidate onSubmit={submit}>
        <label className="field">
          <span>
            رقم أو كود الطاولة (فريد) <span className="text-alert">*</span>
          </span>
          <input required autoFocus value={number} onChange={(e) => setNumber(e.target.value)} />
        </label>
        <label className="field">
          <span>المسمى / المنطقة (اختياري)</span>
          <input value={label} onChange={(e) => setLabel(e.target.value)} />
        </label>
        <DialogActions onCancel={onClose} submit="إنشاء الطاولة" disabled={busy} />
      </form>
    </Dialog>
  );
}

function RenameDialog({ table, onClose, onSaved }: { table: TableView; onClose(): void; onSaved(): void }) {
  const { setError } = useActions();
  const { busy, save } = useTableWrite(onClose, onSaved);
  const [label, setLabel] = useState(table.displayLabel || table.tableNumber);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const trimmed = label.trim();
    // A blank name is not sent: the dialog stays open and says why.
    if (trimmed === "") {
      setError(BLANK_TABLE_NAME);
      return;
    }
    void save(() => api.updateTable(table.id, { tableNumber: table.tableNumber, displayLabel: trimmed }), "تم تعديل اسم الطاولة");
  };
  return (
    <Dialog title="تعديل اسم الطاولة" onClose={onClose}>
      <form className="form" noValidate onSubmit={submit}>
        <label className="field">
          <span>الاسم كما يظهر للزبون</span>
          <input autoFocus maxLength={60} value={label} onChange={(e) => setLabel(e.target.value)} />
        </label>
        <DialogActions onCancel={onClose} submit="حفظ" disabled={busy} />
      </form>
    </Dialog>
  );
}

function QrCard({ table, onClose }: { table: TableView; onClose(): void }) {
  const { setStatusNotice, setConnectorStatus } = useActions();
  const { connectorStatus } = useCounters();
  // The link rests on the platform the store is linked to now, so the card asks afresh.
  useEffect(() => {
    api.connectorStatus().then(setConnectorStatus, () => undefined);
  }, [setConnectorStatus]);
  const site = orderingSite(connectorStatus);
  const link = site === null ? null : orderingLink(site, table.qrToken);
  return (
    <Dialog title={`رمز QR لطاولة ${table.tableNumber}`} onClose={onClose}>
      <div className="qr-card">
        <p className="qr-table">
          طاولة <strong className="qr-number">{table.tableNumber}</strong>
        </p>
        <p className="muted">{table.displayLabel || "الصالة"}</p>
        <div className="qr-square">
          <span>TALVIK CAFÉ</span>
          <code className="mono qr-token">{table.qrToken}</code>
          <span className="chip">مسح للطلب والدفع</span>
        </div>
        <div className="form-section">
          <p>رابط الطلب الذاتي للطاولة:</p>
          {link === null ? (
            <p className="muted qr-no-link">{NO_ORDERING_SITE}</p>
          ) : (
            <>
              <p className="mono qr-link" dir="ltr">
                {link}
              </p>
              <button
                type="button"
                className="button button-small"
                onClick={() => {
                  navigator.clipboard?.writeText(link).catch(() => undefined);
                  setStatusNotice("تم نسخ رابط الطلب إلى الحافظة!");
                }}
              >
                نسخ الرابط
              </button>
            </>
          )}
        </div>
        <div className="dialog-actions">
          <button
            type="button"
            className="button"
            onClick={() => {
              onClose();
              openCustomerPreview({ mode: "DINE_IN", tableToken: table.qrToken });
            }}
          >
            فتح في محاكي العميل (Preview)
          </button>
          <button type="button" className="button button-primary" onClick={onClose}>
            إغلاق
          </button>
        </div>
      </div>
    </Dialog>
  );
}

export function TablesScreen() {
  const session = useSession();
  const { canManage } = usePermissions();
  const ops = useOrderOps();
  const push = useTablePush();
  const tables = useRecords().tables as unknown as TableView[];
  const [adding, setAdding] = useState(false);
  const [renaming, setRenaming] = useState<TableView | null>(null);
  const [qrTable, setQrTable] = useState<TableView | null>(null);

  // The cards' writes, one at a time.
  const { busy, run } = useBusyAction();
  const toggle = (table: TableView) => {
    if (!session) return;
    void run(async () => {
      await api.setTableActive(table.id, !table.isActive);
      await ops.loadTables();
      return (table.isActive ? "تم تعطيل الطاولة" : "تم تفعيل الطاولة") + (await push());
    });
  };
  const reset = (table: TableView) => {
    if (!session) return;
    void run(async () => {
      await api.updateTableStatus(table.id, { status: "AVAILABLE" });
      await ops.loadTables();
      return "تم تعيين الطاولة كمتاحة";
    });
  };

  return (
    <div className="screen tables-screen">
      <header className="screen-header">
        <h1>
          <TitleText>إدارة الطاولات والصالة (Tables & QR)</TitleText>{" "}
          <KnownCount>
            <span className="badge">{tables.length} طاولات مسجلة</span>
          </KnownCount>
        </h1>
        <div className="row-actions">
          {canManage && (
            <button type="button" className="button button-primary" onClick={() => setAdding(true)}>
              إضافة طاولة جديدة
            </button>
          )}
          <button type="button" className="button" onClick={() => void ops.loadTables()}>
            تحديث
          </button>
        </div>
      </header>
      {tables.length === 0 ? (
        <EmptyState>لا توجد طاولات مضافة حتى الآن. قم بالضغط على "إضافة طاولة جديدة" للبدء.</EmptyState>
      ) : (
        <div className="tables-grid">
          {tables.map((t) => {
            const status = tableStatus(t.status);
            return (
              <article key={t.id} className={`table-card ${t.isActive ? "" : "is-inactive"}`} data-table={t.tableNumber}>
                <p>
                  طاولة <strong className="table-number">{t.tableNumber}</strong>
                </p>
                <p className="table-label">{t.displayLabel || "بدون مسمى"}</p>
                <span className={`chip status-chip tone-${t.isActive ? status.tone : "neutral"}`}>{status.text}</span>
                <p>
                  الطلبات النشطة: <span data-col="active-orders">{t.activeOrderCount}</span>
                </p>
                <button type="button" className="button button-small button-primary" onClick={() => setQrTable(t)}>
                  رمز QR للطلب
                </button>
                <div className="row-actions">
                  {t.status !== "AVAILABLE" && (
                    <button type="button" className="button button-small" title="إعادة تعيين الحالة إلى متاحة يدوياً" disabled={busy} onClick={() => reset(t)}>
                      إتاحة
                    </button>
                  )}
                  {canManage && (
                    <>
                      <button type="button" className="button button-small" onClick={() => setRenaming(t)}>
                        تعديل الاسم
                      </button>
                      <button type="button" className="button button-small" disabled={busy} onClick={() => toggle(t)}>
                        {t.isActive ? "تعطيل" : "تفعيل"}
                      </button>
                    </>
                  )}
                </div>
              </article>
            );
          })}
        </div>
      )}
      {adding && <AddTableDialog onClose={() => setAdding(false)} onSaved={() => void ops.loadTables()} />}
      {renaming && <RenameDialog table={renaming} onClose={() => setRenaming(null)} onSaved={() => void ops.loadTables()} />}
      {qrTable && <QrCard table={qrTable} onClose={() => setQrTable(null)} />}
    </div>
  );
}
