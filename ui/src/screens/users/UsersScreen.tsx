// The owner's accounts screen: the user table with its dialogs, then the permission matrix.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import * as api from "../../shell/commands";
import type { UserDto } from "../../shell/commands";
import { Dialog } from "../../shell/Dialog";
import { isValidPin } from "../../shell/format";
import { DialogActions, PinField } from "../../shell/forms/FormParts";
import { Icon } from "../../shell/icons";
import { roleLabel } from "../../shell/screens";
import { useActions, useSession } from "../../shell/state/AppState";
import { errorText as message, useBusyAction } from "../../shell/useBusyAction";
import { PermissionMatrix } from "./PermissionMatrix";


const ROLE_CHOICES = [
  { role: "CASHIER", label: "كاشير — البيع والطلبات والطاولات" },
  { role: "MANAGER", label: "مدير — المنيو والأصناف والوصفات والمخزون والمشتريات، من غير المبيعات والأرباح" },
  { role: "OWNER", label: "المالك — كل الصلاحيات" },
];

const PIN_RULE = "رمز الدخول يجب أن يكون من 4 إلى 8 أرقام.";

export function editRoleStart(role: string): string {
  return role === "OWNER" || role === "MANAGER" ? role : "CASHIER";
}

type OpenDialog =
  | { kind: "create" }
  | { kind: "edit"; user: UserDto }
  | { kind: "pin"; user: UserDto }
  | { kind: "deactivate"; user: UserDto };

function RoleSelect({ value, onChange }: { value: string; onChange(role: string): void }) {
  return (
    <label className="field">
      <span>الصلاحية</span>
      <select name="role" value={value} onChange={(e) => onChange(e.target.value)}>
        {ROLE_CHOICES.map((c) => (
          <option key={c.role} value={c.role}>
            {c.label}
          </option>
        ))}
      </select>
    </label>
  );
}

function UserDialog({
  open,
  busy,
  onClose,
  run,
  setError,
}: {
  open: OpenDialog;
  busy: boolean;
  onClose(): void;
  run(action: () => Promise<unknown>, notice: string): void;
  setError(text: string | null): void;
}) {
  const [fullName, setFullName] = useState(open.kind === "create" ? "" : open.user.fullName);
  const [username, setUsername] = useState("");
  const [role, setRole] = useState(open.kind === "edit" ? editRoleStart(open.user.role) : "CASHIER");
  const [pin, setPin] = useState("");

  const submit = (e: FormEvent) => {
    e.preventDefault();
    switch (open.kind) {
      case "create": {
        if (!isValidPin(pin)) return setError(PIN_RULE);
        const name = fullName.trim();
        run(
          () => api.createUser({ username: username.trim(), fullName: name, role, pin }),
          `تمت إضافة «${name}».`,
        );
        return;
      }
      case "edit": {
        const name = fullName.trim();
        run(
          () => api.updateUser({ userId: open.user.id, fullName: name, role }),
          `تم حفظ بيانات «${name}».`,
        );
        return;
      }
      case "pin":
        if (!isValidPin(pin)) return setError(PIN_RULE);
        run(
          () => api.resetUserPin({ userId: open.user.id, newPin: pin }),
          `تم تغيير رمز الدخول لـ «${open.user.fullName}».`,
        );
        return;
      case "deactivate":
        run(() => api.deactivateUser(open.user.id), `تم إيقاف حساب «${open.user.fullName}».`);
        return;
    }
  };

  const title =
    open.kind === "create"
      ? "مستخدم جديد"
      : open.kind === "edit"
        ? `تعديل «${open.user.fullName}»`
        : open.kind === "pin"
          ? `رمز دخول جديد لـ «${open.user.fullName}»`
          : `إيقاف حساب «${open.user.fullName}»؟`;

  return (
    <Dialog title={title} onClose={onClose}>
      <form noValidate className="form" onSubmit={submit}>
        {(open.kind === "create" || open.kind === "edit") && (
          <label className="field">
            <span>الاسم الكامل</span>
            <input name="fullName" required maxLength={80} value={fullName} onChange={(e) => setFullName(e.target.value)} />
          </label>
        )}
        {open.kind === "create" && (
          <label className="field">
            <span>اسم الدخول</span>
            <input
              name="username"
              required
              maxLength={40}
              dir="ltr"
              value={username}
              onChange={(e) => setUsername(e.target.value)}
            />
          </label>
        )}
        {(open.kind === "create" || open.kind === "edit") && <RoleSelect value={role} onChange={setRole} />}
        {(open.kind === "create" || open.kind === "pin") && (
          <PinField label="رمز الدخول (PIN) — من 4 إلى 8 أرقام" digitsOnly value={pin} onChange={setPin} />
        )}
        {open.kind === "deactivate" && (
          <p>
            سيتم إخراج المستخدم فورًا ولن يستطيع الدخول. سجل مبيعاته ووردياته يبقى كما هو، ويمكن إعادة تفعيل الحساب
            لاحقًا.
          </p>
        )}
        <DialogActions
          onCancel={onClose}
          submit={open.kind === "deactivate" ? "إيقاف الحساب" : "حفظ"}
          danger={open.kind === "deactivate"}
          disabled={busy}
        />
      </form>
    </Dialog>
  );
}

export function UsersScreen() {
  const session = useSession();
  const { setError } = useActions();
  const [users, setUsers] = useState<UserDto[]>([]);
  const [open, setOpen] = useState<OpenDialog | null>(null);
  // An answer that arrives after the screen has gone (its user signed out) is dropped.
  const mounted = useRef(true);

  const load = useCallback(async () => {
    try {
      const list = await api.listUsers();
      if (mounted.current) setUsers(list);
    } catch (reason) {
      if (mounted.current) setError(message(reason));
    }
  }, [setError]);

  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
  }, [load]);

  const writes = useBusyAction(load);
  const busy = writes.busy;
  const run = (action: () => Promise<unknown>, notice: string) =>
    writes.run(async () => {
      await action();
      setOpen(null);
      return notice;
    });

  if (!session) return null;

  return (
    <div className="screen">
      <header className="screen-header">
        <div>
          <h1>
            <Icon name="USERS" /> المستخدمين
          </h1>
          <p className="muted">الحسابات التي تستخدم هذا الجهاز. إيقاف الحساب يخرجه فورًا ويحتفظ بسجل مبيعاته.</p>
        </div>
        <button type="button" className="button button-primary" onClick={() => setOpen({ kind: "create" })}>
          إضافة مستخدم
        </button>
      </header>
      <table className="table users-table">
        <thead>
          <tr>
            <th>الاسم</th>
            <th>اسم الدخول</th>
            <th>الصلاحية</th>
            <th>الحالة</th>
            <th>
              <span className="sr-only">إجراءات</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {users.map((user) => {
            const self = user.id === session.userId;
            return (
              <tr key={user.id} data-username={user.username}>
                <td>
                  {user.fullName}
                  {self && <span className="muted"> (أنت)</span>}
                </td>
                <td dir="ltr" className="mono">
                  {user.username}
                </td>
                <td>{roleLabel(user.role)}</td>
                <td>
                  <span className={`badge ${user.isActive ? "tone-ok" : "tone-muted"}`}>{user.isActive ? "نشط" : "موقوف"}</span>
                </td>
                <td className="row-actions">
                  <button type="button" className="button button-small" onClick={() => setOpen({ kind: "edit", user })}>
                    تعديل
                  </button>
                  <button type="button" className="button button-small" onClick={() => setOpen({ kind: "pin", user })}>
                    رمز الدخول
                  </button>
                  {user.isActive && !self && (
                    <button
                      type="button"
                      className="button button-small button-danger-quiet"
                      onClick={() => setOpen({ kind: "deactivate", user })}
                    >
                      إيقاف
                    </button>
                  )}
                  {!user.isActive && (
                    <button
                      type="button"
                      className="button button-small"
                      disabled={busy}
                      onClick={() =>
                        void run(() => api.reactivateUser(user.id), `تم تفعيل حساب «${user.fullName}».`)
                      }
                    >
                      تفعيل
                    </button>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <PermissionMatrix />
      {open && (
        <UserDialog
          key={open.kind + ("user" in open ? open.user.id : "")}
          open={open}
          busy={busy}
          onClose={() => setOpen(null)}
          run={(action, notice) => void run(action, notice)}
          setError={setError}
        />
      )}
    </div>
  );
}
