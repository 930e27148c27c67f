// The staff screen: one month's attendance with manual records and corrections, the employees'
// pay profiles, the month's advances, deductions and bonuses, and the payroll with its payment.
// The four lists always describe the chosen month and are read again, together, after every change.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { amountText } from "../../shell/format";
import { Figure } from "../../shell/forms/Figure";
import { useActions, usePermissions } from "../../shell/state/AppState";
import { errorText, useBusyAction, useMounted } from "../../shell/useBusyAction";
import {
  ADJUSTMENT_KINDS,
  adjustmentToSave,
  currentMonth,
  dateTimeText,
  durationText,
  kindLabel,
  localInputValue,
  payrollTotals,
  payTypeShort,
  profileForm,
  profileToSave,
  recordToSave,
  signedCents,
  SUB_TABS,
  wageText,
  type Adjustment,
  type AdjustmentForm,
  type Attendance,
  type Employee,
  type PayrollRow,
  type ProfileForm,
  type RecordForm,
  type SubTab,
} from "./hrText";
import { EmptyState } from "../../shell/forms/FormParts";

interface MonthData {
  employees: Employee[];
  attendance: Attendance[];
  adjustments: Adjustment[];
  payroll: PayrollRow[];
}

const emptyData: MonthData = { employees: [], attendance: [], adjustments: [], payroll: [] };

// What each write hands to `run`: the command, and the notice it leaves on success.
type Write = () => Promise<string>;

export function HrScreen() {
  const { can } = usePermissions();
  if (!can("HR")) {
    return (
      <div className="screen">
        <p className="screen-refused">مركز الموارد البشرية متاح لحساب المالك فقط.</p>
      </div>
    );
  }
  return <StaffCentre />;
}

function StaffCentre() {
  const { setError } = useActions();
  const [tab, setTab] = useState<SubTab>("ATTENDANCE");
  const [month, setMonth] = useState(currentMonth);
  const [data, setData] = useState<MonthData>(emptyData);
  const mounted = useMounted();
  const monthRef = useRef(month);
  monthRef.current = month;

  const load = useCallback(async () => {
    const period = monthRef.current;
    const [employees, attendance, adjustments, payroll] = await Promise.all([
      api.hrListEmployees<Employee[]>(),
      api.hrListAttendance<Attendance[]>(period, null),
      api.hrListAdjustments<Adjustment[]>(period),
      api.hrPayroll<PayrollRow[]>(period),
    ]);
    if (mounted.current && monthRef.current === period) setData({ employees, attendance, adjustments, payroll });
  }, [mounted]);
  const { busy, run } = useBusyAction(load);

  useEffect(() => {
    load().catch((reason) => mounted.current && setError(errorText(reason)));
  }, [load, month, setError, mounted]);

  return (
    <div className="screen hr-screen">
      <header className="screen-header">
        <div>
          <h1>الموارد البشرية</h1>
          <p className="muted">الموظف يسجل حضوره وانصرافه برمز الدخول من شاشة الدخول.</p>
        </div>
        <label className="field field-inline">
          <span>الشهر</span>
          <input type="month" value={month} onChange={(e) => e.target.value !== "" && setMonth(e.target.value)} />
        </label>
      </header>
      <div className="sub-tabs" role="tablist">
        {SUB_TABS.map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            aria-selected={tab === t.key}
            className={`chip ${tab === t.key ? "is-selected" : ""}`}
            onClick={() => setTab(t.key)}
          >
            {t.label}
          </button>
        ))}
      </div>
      {tab === "ATTENDANCE" && <AttendanceTab data={data} busy={busy} run={run} />}
      {tab === "EMPLOYEES" && <EmployeesTab employees={data.employees} busy={busy} run={run} />}
      {tab === "ADJUSTMENTS" && <AdjustmentsTab data={data} month={month} busy={busy} run={run} />}
      {tab === "PAYROLL" && <PayrollTab rows={data.payroll} month={month} busy={busy} run={run} />}
    </div>
  );
}

interface TabProps {
  busy: boolean;
  run(write: Write): Promise<boolean>;
}

// --- attendance ----------------------------------------------------------------------------

function AttendanceTab({ data, busy, run }: TabProps & { data: MonthData }) {
  const [filter, setFilter] = useState<number | null>(null);
  const [record, setRecord] = useState<RecordForm | null>(null);
  const present = data.employees.filter((e) => e.clockedInSince);
  const shown = filter === null ? data.attendance : data.attendance.filter((a) => a.userId === filter);
  const total = shown.reduce((sum, a) => sum + a.minutes, 0);

  const remove = (a: Attendance) => {
    if (!window.confirm(`حذف سجل حضور ${a.fullName}؟ لا يمكن التراجع.`)) return;
    void run(async () => {
      await api.hrDeleteAttendance(a.id);
      return "تم حذف السجل.";
    });
  };

  return (
    <>
      <section className="panel" aria-label="الموجودين الآن">
        <h2>الموجودين الآن</h2>
        {present.length === 0 ? (
          <p className="muted">لا يوجد أحد مسجّل حضور الآن.</p>
        ) : (
          <div className="chip-row">
            {present.map((e) => (
              <span key={e.userId} className="chip" data-present={e.username}>
                {e.fullName} منذ {dateTimeText(e.clockedInSince)}
              </span>
            ))}
          </div>
        )}
      </section>
      <div className="filter-bar">
        <select
          aria-label="الموظف"
          value={filter ?? ""}
          onChange={(e) => setFilter(e.target.value === "" ? null : Number(e.target.value))}
        >
          <option value="">كل الموظفين</option>
          {data.employees.map((e) => (
            <option key={e.userId} value={e.userId}>
              {e.fullName}
            </option>
          ))}
        </select>
        <span data-total>
          الإجمالي {durationText(total)} ساعة
        </span>
        <button
          type="button"
          className="button button-primary"
          onClick={() => setRecord({ id: null, userId: filter, clockIn: "", clockOut: "", note: "" })}
        >
          إضافة سجل يدوي
        </button>
      </div>
      {shown.length === 0 ? (
        <EmptyState>لا توجد سجلات حضور في هذا الشهر.</EmptyState>
      ) : (
        <table className="table attendance-table">
          <thead>
            <tr>
              <th>الموظف</th>
              <th>الحضور</th>
              <th>الانصراف</th>
              <th>المدة</th>
              <th>النوع</th>
              <th aria-label="إجراءات" />
            </tr>
          </thead>
          <tbody>
            {shown.map((a) => (
              <tr key={a.id} data-attendance={a.id}>
                <td>{a.fullName}</td>
                <td>{dateTimeText(a.clockInAt)}</td>
                <td>{a.clockOutAt ? dateTimeText(a.clockOutAt) : <span className="text-ok">ما زال موجودًا</span>}</td>
                <td data-minutes={a.minutes}>{durationText(a.minutes)}</td>
                <td title={a.note ?? undefined}>
                  {a.source === "MANUAL" ? `يدوي${a.note ? ` — ${a.note}` : ""}` : "رمز الدخول"}
                </td>
                <td>
                  <div className="row-actions">
                    <button
                      type="button"
                      className="button button-small"
                      onClick={() =>
                        setRecord({
                          id: a.id,
                          userId: a.userId,
                          clockIn: localInputValue(a.clockInAt),
                          clockOut: localInputValue(a.clockOutAt),
                          note: "",
                        })
                      }
                    >
                      تعديل
                    </button>
                    <button type="button" className="button button-small button-danger-quiet" onClick={() => remove(a)}>
                      حذف
                    </button>
                  </div>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {record && (
        <RecordDialog
          form={record}
          employees={data.employees}
          busy={busy}
          onChange={setRecord}
          onClose={() => setRecord(null)}
          onSave={async (input) => {
            const ok = await run(async () => {
              await api.hrSaveAttendance(input);
              return "تم حفظ سجل الحضور.";
            });
            if (ok) setRecord(null);
          }}
        />
      )}
    </>
  );
}

function RecordDialog({
  form,
  employees,
  busy,
  onChange,
  onClose,
  onSave,
}: {
  form: RecordForm;
  employees: Employee[];
  busy: boolean;
  onChange(form: RecordForm): void;
  onClose(): void;
  onSave(input: Record<string, unknown>): Promise<void>;
}) {
  const { setError } = useActions();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const checked = recordToSave(form);
    if ("error" in checked) setError(checked.error);
    else void onSave(checked.value);
  };
  return (
    <Dialog title={form.id === null ? "سجل حضور يدوي" : "تعديل سجل حضور"} onClose={onClose}>
      <form className="form" noValidate onSubmit={submit}>
        <label className="field">
          <span>الموظف</span>
          <select
            required
            disabled={form.id !== null}
            value={form.userId ?? ""}
            onChange={(e) => onChange({ ...form, userId: e.target.value === "" ? null : Number(e.target.value) })}
          >
            <option value="">اختيار موظف</option>
            {employees.map((e) => (
              <option key={e.userId} value={e.userId}>
                {e.fullName}
              </option>
            ))}
          </select>
        </label>
        <div className="form-grid">
          <label className="field">
            <span>الحضور</span>
            <input
              type="datetime-local"
              required
              value={form.clockIn}
              onChange={(e) => onChange({ ...form, clockIn: e.target.value })}
            />
          </label>
          <label className="field">
            <span>الانصراف (اختياري)</span>
            <input type="datetime-local" value={form.clockOut} onChange={(e) => onChange({ ...form, clockOut: e.target.value })} />
          </label>
        </div>
        <label className="field">
          <span>سبب التعديل</span>
          <input required maxLength={200} value={form.note} onChange={(e) => onChange({ ...form, note: e.target.value })} />
        </label>
        <SaveCancel busy={busy} onClose={onClose} />
      </form>
    </Dialog>
  );
}

// "حفظ" first, then "إلغاء", as the staff dialogs show them.
function SaveCancel({ busy, onClose }: { busy: boolean; onClose(): void }) {
  return (
    <div className="dialog-actions">
      <button type="submit" className="button button-primary" disabled={busy}>
        حفظ
      </button>
      <button type="button" className="button" onClick={onClose}>
        إلغاء
      </button>
    </div>
  );
}

// --- employees -----------------------------------------------------------------------------

function EmployeesTab({ employees, busy, run }: TabProps & { employees: Employee[] }) {
  const { setError } = useActions();
  const [editing, setEditing] = useState<{ employee: Employee; form: ProfileForm } | null>(null);
  const save = async (e: FormEvent) => {
    e.preventDefault();
    if (!editing) return;
    const checked = profileToSave(editing.employee.userId, editing.form);
    if ("error" in checked) {
      setError(checked.error);
      return;
    }
    const input = checked.value;
    const name = editing.employee.fullName;
    const ok = await run(async () => {
      await api.hrUpsertProfile(input);
      return `تم حفظ بيانات «${name}».`;
    });
    if (ok) setEditing(null);
  };
  const form = editing?.form;
  const set = (patch: Partial<ProfileForm>) => editing && setEditing({ ...editing, form: { ...editing.form, ...patch } });
  return (
    <>
      <p className="muted">الموظفين هم حسابات «المستخدمين». لإضافة موظف جديد أضفه أولًا من شاشة المستخدمين ثم أكمل بياناته هنا.</p>
      <table className="table employees-table">
        <thead>
          <tr>
            <th>الموظف</th>
            <th>الوظيفة</th>
            <th>نوع الأجر</th>
            <th>الأجر</th>
            <th>تاريخ التعيين</th>
            <th>الهاتف</th>
            <th aria-label="إجراءات" />
          </tr>
        </thead>
        <tbody>
          {employees.map((e) => (
            <tr key={e.userId} data-employee={e.username}>
              <td>
                {e.fullName}
                {!e.isActive && <span className="muted"> (موقوف)</span>}
              </td>
              <td>{e.jobTitle || "—"}</td>
              <td>{payTypeShort(e.payType)}</td>
              <td>{wageText(e)}</td>
              <td>{e.hireDate || "—"}</td>
              <td>{e.phone || "—"}</td>
              <td>
                <button type="button" className="button button-small" onClick={() => setEditing({ employee: e, form: profileForm(e) })}>
                  تعديل
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {editing && form && (
        <Dialog title={`بيانات «${editing.employee.fullName}»`} onClose={() => setEditing(null)}>
          <form className="form" noValidate onSubmit={save}>
            <div className="form-grid">
              <label className="field">
                <span>الوظيفة</span>
                <input maxLength={60} value={form.jobTitle} onChange={(e) => set({ jobTitle: e.target.value })} />
              </label>
              <label className="field">
                <span>الهاتف</span>
                <input maxLength={20} dir="ltr" value={form.phone} onChange={(e) => set({ phone: e.target.value })} />
              </label>
              <label className="field">
                <span>تاريخ التعيين</span>
                <input type="date" value={form.hireDate} onChange={(e) => set({ hireDate: e.target.value })} />
              </label>
              <label className="field">
                <span>نوع الأجر</span>
                <select value={form.payType} onChange={(e) => set({ payType: e.target.value as ProfileForm["payType"] })}>
                  <option value="MONTHLY">مرتب شهري</option>
                  <option value="HOURLY">أجر بالساعة</option>
                </select>
              </label>
            </div>
            {form.payType === "HOURLY" ? (
              <label className="field">
                <span>أجر الساعة (ج.م)</span>
                <input inputMode="decimal" value={form.rate} onChange={(e) => set({ rate: e.target.value })} />
              </label>
            ) : (
              <label className="field">
                <span>المرتب الشهري (ج.م)</span>
                <input inputMode="decimal" value={form.salary} onChange={(e) => set({ salary: e.target.value })} />
              </label>
            )}
            <label className="field">
              <span>ملاحظات</span>
              <textarea rows={2} maxLength={300} value={form.notes} onChange={(e) => set({ notes: e.target.value })} />
            </label>
            <SaveCancel busy={busy} onClose={() => setEditing(null)} />
          </form>
        </Dialog>
      )}
    </>
  );
}

// --- adjustments ---------------------------------------------------------------------------

function AdjustmentsTab({ data, month, busy, run }: TabProps & { data: MonthData; month: string }) {
  const [form, setForm] = useState<AdjustmentForm>({ userId: null, kind: "ADVANCE", amount: "", note: "" });
  const { setError } = useActions();
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const checked = adjustmentToSave(form, month);
    if ("error" in checked) {
      setError(checked.error);
      return;
    }
    const label = kindLabel(form.kind);
    await run(async () => {
      await api.hrAddAdjustment(checked.value);
      setForm((f) => ({ ...f, amount: "", note: "" }));
      return `تم تسجيل ${label}.`;
    });
  };
  const cancel = (a: Adjustment) => {
    if (!window.confirm(`إلغاء ${kindLabel(a.kind)} ${a.fullName} بمبلغ ${amountText(a.amountCents)}؟`)) return;
    void run(async () => {
      await api.hrCancelAdjustment(a.id);
      return "تم الإلغاء.";
    });
  };
  return (
    <>
      <form className="filter-bar adjustment-form" noValidate onSubmit={submit}>
        <label className="field">
          <span>الموظف</span>
          <select
            required
            value={form.userId ?? ""}
            onChange={(e) => setForm({ ...form, userId: e.target.value === "" ? null : Number(e.target.value) })}
          >
            <option value="">اختيار موظف</option>
            {data.employees
              .filter((e) => e.isActive)
              .map((e) => (
                <option key={e.userId} value={e.userId}>
                  {e.fullName}
                </option>
              ))}
          </select>
        </label>
        <label className="field">
          <span>النوع</span>
          <select value={form.kind} onChange={(e) => setForm({ ...form, kind: e.target.value })}>
            {ADJUSTMENT_KINDS.map((k) => (
              <option key={k.key} value={k.key}>
                {k.label}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span>المبلغ (ج.م)</span>
          <input required inputMode="decimal" value={form.amount} onChange={(e) => setForm({ ...form, amount: e.target.value })} />
        </label>
        <label className="field">
          <span>السبب</span>
          <input required maxLength={200} value={form.note} onChange={(e) => setForm({ ...form, note: e.target.value })} />
        </label>
        <button type="submit" className="button button-primary" disabled={busy}>
          تسجيل
        </button>
      </form>
      {data.adjustments.length === 0 ? (
        <EmptyState>لا توجد بنود في هذا الشهر.</EmptyState>
      ) : (
        <table className="table adjustments-table">
          <thead>
            <tr>
              <th>الموظف</th>
              <th>النوع</th>
              <th>المبلغ</th>
              <th>السبب</th>
              <th>التاريخ</th>
              <th aria-label="إجراءات" />
            </tr>
          </thead>
          <tbody>
            {data.adjustments.map((a) => (
              <tr key={a.id} data-adjustment={a.id} className={a.cancelled ? "is-dimmed" : undefined}>
                <td>{a.fullName}</td>
                <td>{kindLabel(a.kind)}</td>
                <td className={a.kind === "BONUS" ? "text-ok" : "text-alert"}>
                  <Figure cents={signedCents(a)} delta />
                </td>
                <td>{a.note}</td>
                <td>{a.createdAt.slice(0, 10)}</td>
                <td>
                  {a.cancelled ? (
                    <span className="muted">ملغي</span>
                  ) : (
                    <button type="button" className="button button-small button-danger-quiet" onClick={() => cancel(a)}>
                      إلغاء
                    </button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </>
  );
}

// --- payroll -------------------------------------------------------------------------------

// What the month adds or takes, with its sign; a dash where there is nothing.
const SignedOrDash = ({ cents }: { cents: number }) => (cents === 0 ? <>—</> : <Figure cents={cents} delta />);

function PayrollTab({ rows, month, busy, run }: TabProps & { rows: PayrollRow[]; month: string }) {
  const totals = payrollTotals(rows);
  const pay = (r: PayrollRow) => {
    const question = `تسجيل صرف مرتب ${r.fullName} لشهر ${month} بصافي ${amountText(r.netCents)} ج.م؟ لن يمكن تعديل الشهر بعد ذلك.`;
    if (!window.confirm(question)) return;
    void run(async () => {
      await api.hrMarkPaid(r.userId, month);
      return `تم تسجيل صرف مرتب ${r.fullName}.`;
    });
  };
  return (
    <>
      {rows.length === 0 ? (
        <EmptyState>لا يوجد موظفين لهم نشاط في هذا الشهر.</EmptyState>
      ) : (
        <table className="table payroll-table">
          <thead>
            <tr>
              <th>الموظف</th>
              <th>أيام</th>
              <th>ساعات</th>
              <th>المبيعات</th>
              <th>الأساسي</th>
              <th>مكافآت</th>
              <th>خصومات</th>
              <th>سلف</th>
              <th>الصافي</th>
              <th aria-label="إجراءات" />
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.userId} data-payroll={r.userId}>
                <td>
                  <div>{r.fullName}</div>
                  <small className="muted">{r.jobTitle || payTypeShort(r.payType)}</small>
                </td>
                <td>{r.daysWorked}</td>
                <td>{durationText(r.workedMinutes)}</td>
                <td>
                  <div>{amountText(r.salesCents)}</div>
                  <small className="muted">{r.ordersCount} طلب</small>
                </td>
                <td data-cell="base">{amountText(r.baseCents)}</td>
                <td data-cell="bonuses">
                  <SignedOrDash cents={r.bonusesCents} />
                </td>
                <td data-cell="deductions">
                  <SignedOrDash cents={-r.deductionsCents} />
                </td>
                <td data-cell="advances">
                  <SignedOrDash cents={-r.advancesCents} />
                </td>
                <td data-cell="net">
                  <strong>
                    <Figure cents={r.netCents} />
                  </strong>
                </td>
                <td>
                  {r.paidAt ? (
                    <span className="text-ok">تم الصرف</span>
                  ) : (
                    <button type="button" className="button button-small button-primary" disabled={busy} onClick={() => pay(r)}>
                      تسجيل الصرف
                    </button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div className="stat-cards">
        <div className="stat-card" data-tile="sales">
          <span className="muted">إجمالي المبيعات</span>
          <strong>{amountText(totals.salesCents)} ج.م</strong>
        </div>
        <div className="stat-card" data-tile="net">
          <span className="muted">إجمالي المرتبات</span>
          <strong>
            <Figure cents={totals.netCents} /> ج.م
          </strong>
        </div>
      </div>
      <p className="muted">
        المرتب الشهري يُصرف كاملًا؛ أجر الساعة = الساعات المسجلة × أجر الساعة. بعد «تسجيل الصرف» يُحفظ الشهر كما هو ولا يتغير.
      </p>
    </>
  );
}
