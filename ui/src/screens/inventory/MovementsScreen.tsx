// The ledger of finished-goods stock movements, newest first, filtered by type.
import { Figure } from "../../shell/forms/Figure";
import { formatStamp } from "../../shell/format";
import { errorText as message } from "../../shell/forms/useWrite";
import { useActions, useShellSlices } from "../../shell/state/AppState";
import { MOVEMENT_TYPES, movementReference, movementTone, signed, signedTone, STAMP_FIELDS } from "./stockRules";
import { stockLoads, useStock } from "./stockStore";
import { TitleText } from "../../shell/TitleText";
import { EmptyState } from "../../shell/forms/FormParts";


export function MovementsScreen() {
  const slice = useShellSlices().stock;
  const { movements, movementType } = useStock(slice);
  const { setError } = useActions();
  const reload = () => stockLoads(slice).movements().catch((reason) => setError(message(reason)));

  return (
    <div className="screen">
      <header className="screen-header">
        <h1>
          <TitleText>السجل الدفتري لحركات المخزون (Ledger Audit Trail)</TitleText>
        </h1>
        <div className="row-actions">
          <select
            aria-label="نوع الحركة"
            value={movementType ?? ""}
            onChange={(e) => {
              slice.set({ movementType: e.target.value === "" ? null : e.target.value });
              void reload();
            }}
          >
            {MOVEMENT_TYPES.map((t) => (
              <option key={t.label} value={t.type ?? ""}>
                {t.label}
              </option>
            ))}
          </select>
          <button type="button" className="button" onClick={() => void reload()}>
            تحديث السجل
          </button>
        </div>
      </header>
      {movements.length === 0 ? (
        <EmptyState>لا توجد حركات مخزنية مسجلة حتى الآن.</EmptyState>
      ) : (
        <table className="table">
          <thead>
            <tr>
              <th>رقم الحركة</th>
              <th>التاريخ والوقت</th>
              <th>اسم الصنف</th>
              <th>نوع الحركة</th>
              <th>التغيير بالكمية</th>
              <th>الرصيد الدفتري</th>
              <th>البيان / السبب</th>
              <th>المرجع</th>
            </tr>
          </thead>
          <tbody>
            {movements.map((m) => (
              <tr key={m.id} data-movement={m.id}>
                <td className="mono">#{m.id}</td>
                <td>{formatStamp(m.createdAt, STAMP_FIELDS)}</td>
                <td>{m.productName}</td>
                <td>
                  <span className={`badge tone-${movementTone(m.movementType)} mono`}>{m.movementType}</span>
                </td>
                <td className={`text-${signedTone(m.quantityDelta)}`}>
                  <Figure>{signed(m.quantityDelta)}</Figure>
                </td>
                <td className="mono">{m.balanceAfter}</td>
                <td>{m.notes || "—"}</td>
                <td className="mono">{movementReference(m)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}
