// The purchases import of the raw materials, suppliers and purchases screens: the dry run's
// counts and invoices (those imported before dimmed), its warnings, and the blank template.
import * as api from "../../shell/commands";
import { amountText } from "../../shell/format";
import { Figure } from "../../shell/forms/Figure";
import { downloadText } from "./download";
import { ImportButton } from "./ImportButton";
import {
  previewIntro,
  PURCHASES_TEMPLATE_NAME,
  purchasesNotice,
  purchasesSummary,
  purchasesTemplateText,
  type PurchasesImportResult,
} from "./importText";

function PurchasesPreview({ result, fileName }: { result: PurchasesImportResult; fileName: string }) {
  return (
    <>
      <p>{previewIntro(fileName)}</p>
      {purchasesSummary(result).map((line) => (
        <p key={line} className="import-count">
          {line}
        </p>
      ))}
      {result.invoices.length > 0 && (
        <table className="table import-invoices">
          <thead>
            <tr>
              <th>المورد</th>
              <th>رقم الفاتورة</th>
              <th>التاريخ</th>
              <th>أصناف</th>
              <th>قبل الخصم</th>
              <th>الخصم</th>
              <th>الإجمالي</th>
            </tr>
          </thead>
          <tbody>
            {result.invoices.map((inv, i) => (
              <tr
                key={`${inv.supplier}-${inv.reference ?? ""}-${i}`}
                className={inv.skipped ? "is-dimmed" : undefined}
                data-invoice={inv.reference ?? ""}
                data-skipped={inv.skipped ? "true" : "false"}
              >
                <td>{inv.supplier}</td>
                <td>
                  <span className="mono">{inv.reference || "—"}</span>
                  {inv.skipped && <small className="muted import-skipped">متسجلة قبل كده</small>}
                </td>
                <td className="mono">{inv.date ?? "—"}</td>
                <td className="mono">{inv.items}</td>
                <td className="mono">{amountText(inv.subtotalCents)}</td>
                <td className="mono">{inv.discountCents > 0 ? <Figure cents={-inv.discountCents} /> : "—"}</td>
                <td className="mono">{amountText(inv.totalCents)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {result.warnings.map((w, i) => (
        <p key={i} className="safety-box safety-warn import-warning">
          {w}
        </p>
      ))}
    </>
  );
}

export function PurchasesImportButton({ after }: { after(): void }) {
  return (
    <ImportButton<PurchasesImportResult>
      label="استيراد JSON"
      tooltip="استيراد موردين وخامات وفواتير من ملف JSON"
      inputName="purchasesFile"
      title="استيراد مشتريات — معاينة"
      run={(json, dryRun) => api.purchasesImport<PurchasesImportResult>(json, dryRun)}
      renderPreview={(result, fileName) => <PurchasesPreview result={result} fileName={fileName} />}
      notice={purchasesNotice}
      after={after}
      extraActions={
        <button
          type="button"
          className="button"
          onClick={() => downloadText(PURCHASES_TEMPLATE_NAME, purchasesTemplateText(), "application/json")}
        >
          نموذج فاضي
        </button>
      }
    />
  );
}
