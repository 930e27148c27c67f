// Thermal printers: the cards with their role, connection and automatic printing, the queue
// counters, the printer form, the test page, and the drawer of print jobs with retry and
// cancel. Nothing polls here: every load follows the tab or an action.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { useActions, useCounters, usePermissions } from "../../shell/state/AppState";
import { errorText as message, useBusyAction } from "../../shell/useBusyAction";
import {
  autoPrintText,
  connectionText,
  formFromPrinter,
  JOB_STATES,
  JOB_TYPES,
  jobOrder,
  jobPrinter,
  jobTime,
  methodText,
  newPrinterForm,
  printerToSave,
  queueLooks,
  queueText,
  roleChip,
  type PrinterForm,
  type Printer,
  type PrintJob,
} from "./printerText";
import { TitleText } from "../../shell/TitleText";
import { EmptyState } from "../../shell/forms/FormParts";

const logFailure = (what: string) => (reason: unknown) => console.error(`Failed to load ${what}:`, message(reason));

// The drawer's filter outlives the drawer and the tab.
let keptFilter = "";

export function PrintersScreen() {
  const { can } = usePermissions();
  const { setError, setPrintQueueStatus } = useActions();
  const { printQueueStatus: queue } = useCounters();
  const [printers, setPrinters] = useState<Printer[]>([]);
  const [jobs, setJobs] = useState<PrintJob[]>([]);
  const [systemPrinters, setSystemPrinters] = useState<string[]>([]);
  const [filter, setFilter] = useState(keptFilter);
  const [form, setForm] = useState<PrinterForm | null>(null);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const mounted = useRef(true);
  const allowed = can("PRINTERS");

  const loadPrinters = useCallback(
    () =>
      api.listPrinters<Printer[]>().then((rows) => mounted.current && setPrinters(rows), logFailure("the printers")),
    [],
  );
  const loadSystemPrinters = useCallback(
    () =>
      api
        .getSystemPrinters<{ installedPrinters: string[] }>()
        .then((r) => mounted.current && setSystemPrinters(r.installedPrinters ?? []), logFailure("the system printers")),
    [],
  );
  const [lookAtQueue] = useState(() =>
    queueLooks({
      jobs: (status) => api.listPrintJobs<PrintJob[]>(status ? { status, limit: 50 } : { limit: 50 }),
      status: () => api.getPrintQueueStatus(),
    }),
  );
  const loadQueue = useCallback(
    async (next?: string) => {
      const status = next ?? keptFilter;
      keptFilter = status;
      setFilter(status);
      try {
        const look = await lookAtQueue(status);
        if (!look) return;
        setPrintQueueStatus(look.status);
        if (mounted.current) setJobs(look.jobs);
      } catch (reason) {
        logFailure("the print queue")(reason);
      }
    },
    [lookAtQueue, setPrintQueueStatus],
  );
  const loadAll = useCallback(() => {
    void loadPrinters();
    void loadQueue();
    void loadSystemPrinters();
  }, [loadPrinters, loadQueue, loadSystemPrinters]);

  useEffect(() => {
    mounted.current = true;
    loadAll();
    return () => {
      mounted.current = false;
    };
  }, [loadAll]);

  // Every write of the screen, one at a time: the notice once it is done, then its reloads.
  const { busy, run } = useBusyAction();
  const act = (action: () => Promise<string>, after: () => Promise<unknown>) =>
    void run(async () => {
      const done = await action();
      await after();
      return done;
    });

  const save = (e: FormEvent) => {
    e.preventDefault();
    if (!form) return;
    setError(null);
    const input = printerToSave(form);
    const name = form.name;
    const isNew = form.id === null;
    void run(async () => {
      if (isNew) await api.createPrinter(input);
      else await api.updatePrinter(input);
      setForm(null);
      await loadPrinters();
      return isNew ? `تمت إضافة الطابعة "${name}" بنجاح` : `تم تحديث إعدادات الطابعة "${name}"`;
    });
  };

  const remove = (p: Printer) => {
    if (!window.confirm(`هل أنت متأكد من حذف الطابعة "${p.name}"؟`)) return;
    void act(
      () => api.deletePrinter(p.id).then(() => `تم حذف الطابعة "${p.name}"`),
      () => loadPrinters(),
    );
  };

  const test = (p: Printer) =>
    void act(
      () => api.testPrint(p.id).then(() => "تم إرسال أمر فحص الطابعة بنجاح إلى صف الطباعة"),
      async () => {
        await loadPrinters();
        await loadQueue();
      },
    );

  const retry = (job: PrintJob) =>
    void act(
      () => api.retryPrintJob(job.id).then(() => `تمت إعادة جدولة مهمة الطباعة #${job.id}`),
      async () => {
        await loadQueue();
        await loadPrinters();
      },
    );
  const cancel = (job: PrintJob) =>
    void act(
      () => api.cancelPrintJob(job.id).then(() => `تم إلغاء مهمة الطباعة #${job.id}`),
      async () => {
        await loadQueue();
        await loadPrinters();
      },
    );

  const enabled = printers.filter((p) => p.isEnabled).length;
  const openAdd = () => setForm(newPrinterForm(systemPrinters));

  return (
    <div className="screen printers-screen">
      <header className="screen-header">
        <h1>
          <TitleText>إدارة الطابعات الحرارية والشبكات (Thermal Printers)</TitleText>
        </h1>
        <div className="row-actions">
          <button type="button" className="button" title="تحديث الحالة" onClick={loadAll}>
            تحديث
          </button>
          <button
            type="button"
            className="button"
            onClick={() => {
              void loadQueue();
              setDrawerOpen(true);
            }}
          >
            صف مهام الطباعة (Queue)
            {queue.queuedCount > 0 && <span className="badge tone-warn">{queue.queuedCount}</span>}
          </button>
          {allowed && (
            <button type="button" className="button button-primary" onClick={openAdd}>
              إضافة طابعة جديدة
            </button>
          )}
        </div>
      </header>

      <div className="stat-cards">
        <div className="stat-card">
          <span>طابعات معرفة في النظام</span>
          <strong>{printers.length}</strong> <small>({enabled} نشطة)</small>
        </div>
        <div className="stat-card">
          <span>قيد الانتظار (Queued)</span>
          <strong>{queue.queuedCount}</strong>
        </div>
        <div className={`stat-card ${queue.failedCount > 0 ? "text-alert" : ""}`}>
          <span>مهام فاشلة (Failed)</span>
          <strong>{queue.failedCount}</strong>
        </div>
        <div className="stat-card">
          <span>مطبوعات مكتملة اليوم</span>
          <strong>{queue.completedTodayCount}</strong>
        </div>
      </div>

      {printers.length === 0 ? (
        <EmptyState block>
          <p>لم يتم تعريف أي طابعات بعد</p>
          {allowed && (
            <button type="button" className="button button-primary" onClick={openAdd}>
              إضافة أول طابعة
            </button>
          )}
        </EmptyState>
      ) : (
        <div className="printer-cards">
          {printers.map((p) => (
            <article key={p.id} className="panel printer-card" data-printer={p.name}>
              <header className="card-title">
                <h2>{p.name}</h2>
                <span className="chip">{roleChip(p.role)}</span>
                <span className={`badge ${p.isEnabled ? "tone-ok" : "tone-muted"}`}>{p.isEnabled ? "نشطة" : "معطلة"}</span>
              </header>
              <p className="mono">{p.endpoint}</p>
              <dl className="printer-facts">
                <dt>نوع الاتصال:</dt>
                <dd>{connectionText(p.connectionType)}</dd>
                <dt>عرض الورق:</dt>
                <dd>{p.paperWidthMm} مم</dd>
                <dt>طريقة الطباعة:</dt>
                <dd>{methodText(p.imageMode)}</dd>
                <dt>درج النقدية (Cash Drawer):</dt>
                <dd>{p.drawerKick ? "فتح تلقائي مع الكاش" : "غير مفعل"}</dd>
                <dt>طباعة تلقائية:</dt>
                <dd>{autoPrintText(p)}</dd>
                <dt>حالة الصف:</dt>
                <dd>{queueText(p)}</dd>
              </dl>
              <div className="row-actions">
                <button
                  type="button"
                  className="button button-small"
                  title="إرسال صفحة فحص لاختبار المحاذاة واللغة العربية وقطع الورق"
                  disabled={busy}
                  onClick={() => test(p)}
                >
                  فحص الطابعة
                </button>
                {allowed && (
                  <>
                    <button type="button" className="button button-small" onClick={() => setForm(formFromPrinter(p))}>
                      تعديل
                    </button>
                    <button type="button" className="button button-small button-danger-quiet" disabled={busy} onClick={() => remove(p)}>
                      حذف
                    </button>
                  </>
                )}
              </div>
            </article>
          ))}
        </div>
      )}

      {form && (
        <PrinterFormDialog
          form={form}
          systemPrinters={systemPrinters}
          onChange={setForm}
          busy={busy}
          onSubmit={save}
          onClose={() => setForm(null)}
        />
      )}

      {drawerOpen && (
        <Dialog
          wide
          title="سجل وصف مهام الطباعة (Print Queue & Audit)"
          onClose={() => setDrawerOpen(false)}
          headerExtra={
            <>
              <span className="muted">({jobs.length} مهمة مسجلة)</span>
              <button type="button" className="button button-small" onClick={() => void loadQueue()}>
                تحديث الصف
              </button>
            </>
          }
        >
          <div className="picker-chips" role="group" aria-label="فلتر الحالة">
            {(
              [
                ["", "الكل"],
                ["QUEUED", `قيد الانتظار (${queue.queuedCount})`],
                ["PRINTING", `جاري الطباعة (${queue.printingCount})`],
                ["FAILED", `فشل (${queue.failedCount})`],
                ["COMPLETED", "مكتمل"],
                ["CANCELLED", "ملغي"],
              ] as const
            ).map(([value, label]) => (
              <button
                key={value}
                type="button"
                className={`chip ${filter === value ? "is-selected" : ""}`}
                aria-pressed={filter === value}
                onClick={() => void loadQueue(value)}
              >
                {label}
              </button>
            ))}
          </div>
          {jobs.length === 0 ? (
            <EmptyState>لا توجد مهام طباعة تطابق الفلتر المحدد.</EmptyState>
          ) : (
            <table className="table jobs-table">
              <thead>
                <tr>
                  <th>#</th>
                  <th>النوع</th>
                  <th>الحالة</th>
                  <th>الطابعة</th>
                  <th>رقم الطلب</th>
                  <th>المحاولات</th>
                  <th>الوقت</th>
                  <th>تفاصيل الخطأ</th>
                  <th>إجراءات</th>
                </tr>
              </thead>
              <tbody>
                {jobs.map((job) => (
                  <tr key={job.id} data-job={job.id} data-status={job.status}>
                    <td className="mono">#{job.id}</td>
                    <td>{JOB_TYPES[job.jobType] ?? ""}</td>
                    <td>
                      <span className={`badge job-${job.status.toLowerCase()}`}>{JOB_STATES[job.status] ?? job.status}</span>
                    </td>
                    <td>{jobPrinter(job, printers)}</td>
                    <td>{jobOrder(job)}</td>
                    <td className="mono">
                      <span className={job.attemptCount >= job.maxAttempts ? "text-alert" : undefined}>{job.attemptCount}</span>{" "}
                      / {job.maxAttempts}
                    </td>
                    <td>{jobTime(job)}</td>
                    <td className="job-error" title={job.lastError ?? undefined}>
                      {job.lastError || "—"}
                    </td>
                    <td>
                      {/* Only a failed job goes back to the queue, and only a waiting one is taken off it. */}
                      {job.status === "FAILED" && (
                        <button type="button" className="button button-small" title="إعادة إرسال نفس الأمر المحفوظ دون تعديل" disabled={busy} onClick={() => retry(job)}>
                          إعادة
                        </button>
                      )}
                      {job.status === "QUEUED" && (
                        <button type="button" className="button button-small" title="إلغاء المهمة من الصف" disabled={busy} onClick={() => cancel(job)}>
                          إلغاء
                        </button>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <div className="card-footer">
            <p className="muted">
              إعادة المحاولة تعيد إرسال الـ raw_payload المحفوظ دون إعادة قراءة بيانات الطلب (Immutable Snapshot).
            </p>
            <button type="button" className="button" onClick={() => setDrawerOpen(false)}>
              إغلاق
            </button>
          </div>
        </Dialog>
      )}
    </div>
  );
}

function PrinterFormDialog({
  form,
  systemPrinters,
  busy,
  onChange,
  onSubmit,
  onClose,
}: {
  form: PrinterForm;
  systemPrinters: string[];
  busy: boolean;
  onChange(form: PrinterForm): void;
  onSubmit(e: FormEvent): void;
  onClose(): void;
}) {
  const set = (patch: Partial<PrinterForm>) => onChange({ ...form, ...patch });
  const isNew = form.id === null;
  const check = (key: "isEnabled" | "autoPrintOnSale" | "autoPrintOnAccept" | "drawerKick", label: string) => (
    <label className="choice">
      <input type="checkbox" checked={form[key]} onChange={(e) => set({ [key]: e.target.checked })} />
      {label}
    </label>
  );
  return (
    <Dialog title={isNew ? "إضافة طابعة جديدة" : "تعديل إعدادات الطابعة"} onClose={onClose}>
      <form noValidate className="form" onSubmit={onSubmit}>
        <label className="field">
          <span>
            اسم الطابعة التعريفي <span className="text-alert">*</span>
          </span>
          <input required value={form.name} onChange={(e) => set({ name: e.target.value })} />
        </label>
        <label className="field">
          <span>دور الطابعة (Role)</span>
          <select value={form.role} onChange={(e) => set({ role: e.target.value })}>
            <option value="RECEIPT">فاتورة العميل (RECEIPT)</option>
            <option value="KITCHEN">بون المطبخ (KITCHEN)</option>
            <option value="BAR">بون البار (BAR)</option>
          </select>
        </label>
        <label className="field">
          <span>نوع الاتصال (Connection)</span>
          <select value={form.connectionType} onChange={(e) => set({ connectionType: e.target.value })}>
            <option value="WINDOWS_SPOOLER">Windows Spooler (محلي/مشارك)</option>
            <option value="NETWORK_TCP">شبكة TCP/IP (IP:Port)</option>
          </select>
        </label>
        {form.connectionType === "WINDOWS_SPOOLER" && systemPrinters.length > 0 && (
          <div>
            <span>اختر من طابعات Windows المكتشفة:</span>
            <div className="picker-chips">
              {systemPrinters.map((name) => (
                <button
                  key={name}
                  type="button"
                  className={`chip ${form.endpoint === name ? "is-selected" : ""}`}
                  aria-pressed={form.endpoint === name}
                  onClick={() => set({ endpoint: name })}
                >
                  {name}
                </button>
              ))}
            </div>
          </div>
        )}
        <label className="field">
          <span>
            عنوان الاتصال أو اسم الطابعة بالنظام (Endpoint) <span className="text-alert">*</span>
          </span>
          <input required className="mono" value={form.endpoint} onChange={(e) => set({ endpoint: e.target.value })} />
        </label>
        <label className="field">
          <span>عرض الورق الحراري (Paper Width)</span>
          <select value={form.paperWidthMm} onChange={(e) => set({ paperWidthMm: e.target.value })}>
            <option value="80">80 ملم (القياسي - 48 حرف/سطر)</option>
            <option value="58">58 ملم (صغير - 32 حرف/سطر)</option>
          </select>
        </label>
        <label className="field">
          <span>طريقة طباعة الفاتورة</span>
          <select value={form.imageMode} onChange={(e) => set({ imageMode: e.target.value })}>
            <option value="GS_V0">طريقة 1 (الأساسية — أغلب الطابعات)</option>
            <option value="ESC_STAR">طريقة 2 (متوافقة مع طابعات أقدم)</option>
            <option value="GS_L">طريقة 3 (طابعات حديثة)</option>
          </select>
          <small className="muted">
            لو الفاتورة بتطلع ورقة بيضا: احفظ، ودوس «فحص الطابعة». هتطلع ورقة فيها الطرق الـ 3 بأرقامها، اختار الرقم اللي العربي
            فيه واضح.
          </small>
        </label>
        <fieldset className="form-section">
          <legend>خيارات التشغيل والتحكم:</legend>
          {check("isEnabled", "تفعيل الطابعة للعمل الفعلي في النظام")}
          {check("autoPrintOnSale", "طباعة الفاتورة تلقائياً فور تأكيد الدفع أو إتمام الطلب")}
          {check("autoPrintOnAccept", "طباعة بون المطبخ/البار تلقائياً عند قبول الطلبات في الـ Inbox")}
          {check("drawerKick", "فتح درج النقدية كهربائياً (Cash Drawer Kick) عند الدفع النقدي (ESC p)")}
        </fieldset>
        <div className="dialog-actions">
          <button type="button" className="button" onClick={onClose}>
            إلغاء
          </button>
          <button type="submit" className="button button-primary" disabled={busy}>
            {isNew ? "إضافة الطابعة" : "حفظ التعديلات"}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
