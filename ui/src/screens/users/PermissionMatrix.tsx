// Which screens the manager and the cashier see, one switch per screen and role.
import { useEffect, useState } from "react";
import * as api from "../../shell/commands";
import type { RolePermissionRow } from "../../shell/commands";
import { Icon } from "../../shell/icons";
import { SCREEN_GROUPS } from "../../shell/screens";
import { PERMISSIONS_CHANGED_EVENT, useActions } from "../../shell/state/AppState";

type MatrixRole = "MANAGER" | "CASHIER";
const MATRIX_ROLES: { role: MatrixRole; label: string; field: "manager" | "cashier" }[] = [
  { role: "MANAGER", label: "المدير", field: "manager" },
  { role: "CASHIER", label: "الكاشير", field: "cashier" },
];

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

export function PermissionMatrix() {
  const { setError, setStatusNotice } = useActions();
  const [rows, setRows] = useState<Map<string, RolePermissionRow>>(new Map());
  const [saving, setSaving] = useState<{ tab: string; role: MatrixRole } | null>(null);

  const keep = (list: RolePermissionRow[]) => setRows(new Map(list.map((row) => [row.tab, row])));

  useEffect(() => {
    let alive = true;
    api.listRolePermissions().then(
      (list) => alive && keep(list),
      (reason) => alive && setError(message(reason)),
    );
    return () => {
      alive = false;
    };
  }, [setError]);

  if (rows.size === 0) return null;

  const toggle = async (row: RolePermissionRow, role: MatrixRole, field: "manager" | "cashier", roleName: string, label: string) => {
    const allowed = !row[field];
    if (allowed && row.sensitive && !window.confirm(`«${label}» فيها فلوس أو مرتبات. تفتحها لـ${roleName}؟`)) return;
    setSaving({ tab: row.tab, role });
    try {
      keep(await api.setRolePermission({ role, tab: row.tab, allowed }));
      window.dispatchEvent(new Event(PERMISSIONS_CHANGED_EVENT));
      setStatusNotice(allowed ? `اتفتحت «${label}» لـ${roleName}.` : `اتقفلت «${label}» لـ${roleName}.`);
    } catch (reason) {
      setError(message(reason));
    } finally {
      setSaving(null);
    }
  };

  return (
    <section className="panel permission-matrix">
      <h2>الصلاحيات: مين يشوف إيه</h2>
      <table className="table">
        <thead>
          <tr>
            <th>الشاشة</th>
            {MATRIX_ROLES.map((r) => (
              <th key={r.role}>{r.label}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {SCREEN_GROUPS.map((group) => {
            const present = group.items.filter((item) => rows.has(item.key));
            if (present.length === 0) return null;
            return [
              <tr key={group.title} className="group-row">
                <th colSpan={3}>{group.title}</th>
              </tr>,
              ...present.map((item) => {
                const row = rows.get(item.key)!;
                return (
                  <tr key={item.key} data-tab={item.key}>
                    <td>
                      {item.label}
                      {row.sensitive && <span className="badge tone-warn">فيها فلوس</span>}
                    </td>
                    {MATRIX_ROLES.map(({ role, label: roleName, field }) => (
                      <td key={role}>
                        {row.ownerOnly ? (
                          <span className="owner-only">
                            <Icon name="LOCK" size={16} /> للمالك بس
                          </span>
                        ) : (
                          <button
                            type="button"
                            role="switch"
                            aria-checked={row[field]}
                            aria-label={`${item.label} لـ${roleName}`}
                            className={`switch${row[field] ? " is-on" : ""}`}
                            disabled={saving !== null || item.key === "POS"}
                            title={item.key === "POS" ? "نقطة البيع مفتوحة دايمًا" : undefined}
                            onClick={() => void toggle(row, role, field, roleName, item.label)}
                          >
                            {saving?.tab === item.key && saving.role === role ? "…" : row[field] ? "ظاهرة" : "مخفية"}
                          </button>
                        )}
                      </td>
                    ))}
                  </tr>
                );
              }),
            ];
          })}
        </tbody>
      </table>
    </section>
  );
}
