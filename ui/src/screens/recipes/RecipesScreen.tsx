// Recipes: pick a product of the counter's list, read its active recipe, its history and the
// cost and margin the backend computes, and save the edited ingredients as a new version.
import { useEffect, useRef, useState } from "react";
import * as api from "../../shell/commands";
import type { ProductDto, RawMaterialDto } from "../../shell/commands";
import { amountText, formatStamp, notANumber } from "../../shell/format";
import { Figure } from "../../shell/forms/Figure";
import { useActions, useCatalog, usePermissions, useRecords } from "../../shell/state/AppState";
import { baseUnitName } from "../../shell/units";
import { RecipesImportButton } from "../imports/RecipesImport";
import { itemsToSave, lineCostText, linesFromItems, marginText, unreadLine, type RecipeItem, type RecipeLine } from "./recipeLines";
import { TitleText } from "../../shell/TitleText";

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

interface RecipeDto {
  id: number;
  version: number;
  isActive: boolean;
  createdAt: string;
  totalCostCents: number;
  items: RecipeItem[];
}

interface CostDto {
  baseRecipeCostCents: number;
  grossProfitCents: number;
  marginPercentageBp: number;
}

const SEARCH_DELAY_MS = 150;

// The selected product survives a change of tab.
let keptSelection: number | null = null;

export function RecipesScreen() {
  const { can } = usePermissions();
  const { setError, setStatusNotice, loadRawMaterials } = useActions();
  const { products: counterProducts } = useCatalog();
  const { rawMaterials } = useRecords();
  const [search, setSearch] = useState("");
  const [found, setFound] = useState<ProductDto[] | null>(null);
  const [selectedId, setSelectedId] = useState<number | null>(keptSelection);
  const [active, setActive] = useState<RecipeDto | null>(null);
  const [history, setHistory] = useState<RecipeDto[]>([]);
  const [cost, setCost] = useState<CostDto | null>(null);
  const [lines, setLines] = useState<RecipeLine[]>([]);
  const [busy, setBusy] = useState(false);
  const loadSeq = useRef(0);

  // While a search text is typed the list is the backend's search for it.
  useEffect(() => {
    if (search.trim() === "") {
      setFound(null);
      return;
    }
    let alive = true;
    const timer = window.setTimeout(() => {
      api.searchProducts(search).then(
        (rows) => alive && setFound(rows),
        (reason) => console.error("Failed to search the products:", message(reason)),
      );
    }, SEARCH_DELAY_MS);
    return () => {
      alive = false;
      window.clearTimeout(timer);
    };
  }, [search]);

  const source = found ?? counterProducts;
  const needle = search.trim();
  const shown = needle === "" ? source : source.filter((p) => p.name.includes(needle));
  const selected = source.find((p) => p.id === selectedId) ?? counterProducts.find((p) => p.id === selectedId) ?? null;

  const load = async (productId: number) => {
    const seq = ++loadSeq.current;
    try {
      const [recipe, versions, estimate] = await Promise.all([
        api.getActiveRecipeForProduct<RecipeDto | null>(productId),
        api.listRecipeHistory<RecipeDto[]>(productId),
        api.calculateProductCost<CostDto>(productId, []),
      ]);
      if (seq !== loadSeq.current) return;
      setActive(recipe ?? null);
      setHistory(versions);
      setCost(estimate);
      setLines(recipe ? linesFromItems(recipe.items) : []);
    } catch (reason) {
      setError(message(reason));
    }
  };

  const select = (productId: number) => {
    keptSelection = productId;
    setSelectedId(productId);
    void load(productId);
  };

  // Opening the tab loads the product already chosen, or the first of the list.
  const firstId = counterProducts[0]?.id ?? null;
  useEffect(() => {
    if (selectedId !== null) void load(selectedId);
    else if (firstId !== null) select(firstId);
    // Only when the tab opens or the counter's list first arrives.
  }, [firstId]);

  const materialOf = (id: number): RawMaterialDto | undefined => rawMaterials.find((m) => m.id === id);

  const addLine = () => {
    const first = rawMaterials[0];
    if (!first) return setError("يرجى إضافة مواد خام أولاً قبل إضافتها للوصفة");
    setLines([...lines, { rawMaterialId: first.id, quantity: "10", isCritical: true }]);
  };
  const setLine = (index: number, patch: Partial<RecipeLine>) =>
    setLines(lines.map((l, i) => (i === index ? { ...l, ...patch } : l)));

  const save = async () => {
    if (!selected) return;
    if (lines.length === 0) return setError("يجب إضافة مكون واحد على الأقل للوصفة");
    const unread = unreadLine(lines);
    if (unread) {
      const name = rawMaterials.find((m) => m.id === unread.rawMaterialId)?.name ?? "";
      return setError(notANumber(`كمية ${name}`));
    }
    setBusy(true);
    try {
      const saved = await api.setProductRecipe<RecipeDto>({ productId: selected.id, items: itemsToSave(lines) });
      setStatusNotice(`تم حفظ الوصفة إصدار #${saved.version} لمنتج "${selected.name}" بنجاح`);
      await load(selected.id);
    } catch (reason) {
      setError(message(reason));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="screen recipes-screen">
      <aside className="recipes-products">
        {can("RECIPES") && (
          <RecipesImportButton
            after={() => {
              loadRawMaterials().catch((reason) => setError(message(reason)));
              if (selectedId !== null) void load(selectedId);
            }}
          />
        )}
        <h2>اختر المنتج لعرض / تعديل وصفته</h2>
        <input
          type="search"
          aria-label="بحث في المنتجات"
          placeholder="بحث في المنتجات..."
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <ul className="recipes-product-list">
          {shown.map((p) => (
            <li key={p.id}>
              <button
                type="button"
                className={`recipes-product ${p.id === selectedId ? "is-selected" : ""}`}
                aria-current={p.id === selectedId ? "true" : undefined}
                onClick={() => select(p.id)}
              >
                <span>{p.name}</span>
                <small className="muted">
                  {amountText(p.sellingPriceCents)} ج.م · #{p.id}
                </small>
              </button>
            </li>
          ))}
        </ul>
      </aside>

      <section className="recipes-main">
        {!selected ? (
          <p className="empty-state">اختر منتجاً من القائمة الجانبية</p>
        ) : (
          <>
            <header className="screen-header">
              <h1>{selected.name}</h1>
              <span className={`badge ${active ? "tone-ok" : "tone-warn"}`}>
                {active ? `وصفة نشطة (إصدار #${active.version})` : "منتج بدون وصفة (خصم مباشر للمخزون)"}
              </span>
              <p>
                سعر البيع: <span className="mono">{amountText(selected.sellingPriceCents)}</span> ج.م
              </p>
            </header>

            {cost && (
              <div className="stat-cards recipe-figures">
                <div className="stat-card">
                  <span>تكلفة المكونات</span>
                  <strong className="mono">{amountText(cost.baseRecipeCostCents)} ج.م</strong>
                </div>
                <div className="stat-card">
                  <span>مجمل الربح التقديري</span>
                  <strong className="mono">
                    <Figure cents={cost.grossProfitCents} /> ج.م
                  </strong>
                </div>
                <div className="stat-card">
                  <span>هامش الربح</span>
                  <strong className="mono">
                    <Figure>{marginText(cost.marginPercentageBp)}</Figure>
                  </strong>
                </div>
              </div>
            )}

            <section className="panel recipe-ingredients">
              <div className="card-title">
                <h2>
                  <TitleText>مكونات الوصفة (Recipe Ingredients)</TitleText>
                </h2>
                <button type="button" className="button button-small" onClick={addLine}>
                  إضافة مكون
                </button>
              </div>
              {lines.length === 0 ? (
                <p className="muted">لم يتم تحديد مكونات للوصفة بعد.</p>
              ) : (
                <table className="table">
                  <thead>
                    <tr>
                      <th>المادة الخام</th>
                      <th>الكمية</th>
                      <th>تكلفة المكون</th>
                      <th>
                        <span className="sr-only">حذف</span>
                      </th>
                    </tr>
                  </thead>
                  <tbody>
                    {lines.map((line, index) => {
                      const material = materialOf(line.rawMaterialId);
                      const offered = rawMaterials.filter((m) => m.isActive || m.id === line.rawMaterialId);
                      const code = (material?.baseUnit ?? "").toLowerCase();
                      return (
                        <tr key={index} data-line={material?.name ?? line.rawMaterialId}>
                          <td>
                            <select
                              aria-label="المادة الخام"
                              value={line.rawMaterialId}
                              onChange={(e) => setLine(index, { rawMaterialId: Number(e.target.value) })}
                            >
                              {offered.map((m) => (
                                <option key={m.id} value={m.id}>
                                  {m.name} ({baseUnitName(m.baseUnit)})
                                </option>
                              ))}
                            </select>
                          </td>
                          <td>
                            <label className="field">
                              <span>الكمية ({code})</span>
                              <input
                                inputMode="decimal"
                                value={line.quantity}
                                onChange={(e) => setLine(index, { quantity: e.target.value })}
                              />
                            </label>
                          </td>
                          <td className="mono">
                            {lineCostText(line.quantity, material?.costPerBaseUnitMilliCents ?? null)} ج.م
                          </td>
                          <td>
                            <button
                              type="button"
                              className="button button-small button-danger-quiet"
                              title="حذف المكون"
                              onClick={() => setLines(lines.filter((_, i) => i !== index))}
                            >
                              حذف
                            </button>
                          </td>
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
              )}
              {can("RECIPES") && (
                <button type="button" className="button button-primary" disabled={busy} onClick={() => void save()}>
                  حفظ إصدار جديد للوصفة
                </button>
              )}
            </section>

            {history.length > 0 && (
              <section className="panel recipe-history">
                <h2>
                  <TitleText>سجل إصدارات الوصفة (Recipe History)</TitleText>
                </h2>
                <ul>
                  {history.map((v) => (
                    <li key={v.id} data-version={v.version}>
                      <strong>إصدار #{v.version}</strong>{" "}
                      <span className={`badge ${v.isActive ? "tone-ok" : "tone-muted"}`}>
                        {v.isActive ? "النشط حالياً" : "مؤرشف"}
                      </span>{" "}
                      <span className="muted">
                        تاريخ الإنشاء: {formatStamp(v.createdAt, { year: "numeric", month: "long", day: "numeric" })}
                      </span>{" "}
                      <span className="mono">{amountText(v.totalCostCents)} ج.م</span>
                    </li>
                  ))}
                </ul>
              </section>
            )}
          </>
        )}
      </section>
    </div>
  );
}
