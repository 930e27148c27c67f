// The recipes import of the recipes screen: the dry run's counts, the names that match nothing,
// each product's cost and margin, and the warnings, before anything is stored.
import * as api from "../../shell/commands";
import { amountText } from "../../shell/format";
import { ImportButton } from "./ImportButton";
import {
  isLowMargin,
  lowMarginLine,
  marginShown,
  missingLines,
  previewIntro,
  recipesNotice,
  recipesSummary,
  unpricedLine,
  type RecipesImportResult,
} from "./importText";

function RecipesPreview({ result, fileName }: { result: RecipesImportResult; fileName: string }) {
  const missing = missingLines(result);
  const low = lowMarginLine(result.costs);
  return (
    <>
      <p>{previewIntro(fileName)}</p>
      {recipesSummary(result).map((line) => (
        <p key={line} className="import-count">
          {line}
        </p>
      ))}
      {missing.length > 0 && (
        <div className="safety-box safety-danger import-missing">
          {missing.map((line) => (
            <p key={line}>{line}</p>
          ))}
        </div>
      )}
      {result.costs.length > 0 && (
        <table className="table import-costs">
          <thead>
            <tr>
              <th>الصنف</th>
              <th>السعر</th>
              <th>التكلفة</th>
              <th>هامش الربح</th>
            </tr>
          </thead>
          <tbody>
            {result.costs.map((c, i) => {
              const unpriced = unpricedLine(c);
              return (
                <tr key={`${c.product}-${i}`} data-product={c.product}>
                  <td>
                    {c.product}
                    {unpriced && <small className="muted import-unpriced">{unpriced}</small>}
                  </td>
                  <td className="mono">{amountText(c.priceCents)}</td>
                  <td className="mono">{amountText(c.costCents)}</td>
                  <td className={`mono ${c.priceCents > 0 ? (isLowMargin(c) ? "text-warn" : "text-ok") : ""}`}>
                    {marginShown(c)}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {(result.warnings.length > 0 || low) && (
        <div className="safety-box safety-warn import-warnings">
          {result.warnings.map((w, i) => (
            <p key={i}>{w}</p>
          ))}
          {low && <p>{low}</p>}
        </div>
      )}
    </>
  );
}

export function RecipesImportButton({ after }: { after(): void }) {
  return (
    <ImportButton<RecipesImportResult>
      label="استيراد الوصفات (JSON)"
      tooltip="استيراد كل الوصفات من ملف JSON"
      inputName="recipesFile"
      title="استيراد الوصفات — معاينة"
      run={(json, dryRun) => api.recipesImport<RecipesImportResult>(json, dryRun)}
      renderPreview={(result, fileName) => <RecipesPreview result={result} fileName={fileName} />}
      notice={recipesNotice}
      after={after}
    />
  );
}
