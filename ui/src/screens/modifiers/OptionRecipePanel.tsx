// One option's recipe: the raw materials a sale of the option draws on top of the product's own
// recipe, for every product that offers the option.
import { useCallback, useEffect, useRef, useState } from "react";
import * as api from "../../shell/commands";
import type { ModifierOptionDto, ModifierOptionRecipeDto, RawMaterialDto } from "../../shell/commands";
import { amountText, readDecimal } from "../../shell/format";
import { RawMaterialPicker } from "../../shell/forms/RawMaterialPicker";
import { Icon } from "../../shell/icons";
import { useActions } from "../../shell/state/AppState";
import { errorText as message, useBusyAction } from "../../shell/useBusyAction";
import { baseUnitName, formatBaseQuantity, parseBaseQuantity } from "../../shell/units";


// The number as the field reads it, for the notice: "0,50" is 0.5.
const quantityRead = (text: string) => String(readDecimal(text, "decimal") ?? Number.NaN);

export function OptionRecipePanel({ option }: { option: ModifierOptionDto }) {
  const { setError } = useActions();
  const [lines, setLines] = useState<ModifierOptionRecipeDto[]>([]);
  const [materials, setMaterials] = useState<RawMaterialDto[]>([]);
  const [picked, setPicked] = useState<RawMaterialDto | null>(null);
  const [quantity, setQuantity] = useState("");
  const mounted = useRef(true);

  const loadLines = useCallback(async () => {
    const list = await api.getModifierOptionRecipes(option.id);
    if (mounted.current) setLines(list);
  }, [option.id]);

  useEffect(() => {
    mounted.current = true;
    loadLines().catch((reason) => mounted.current && setError(message(reason)));
    api.listRawMaterials({}).then(
      (list) => mounted.current && setMaterials(list),
      () => mounted.current && setMaterials([]),
    );
    return () => {
      mounted.current = false;
    };
  }, [loadLines, setError]);

  const { busy, run } = useBusyAction(loadLines);

  const milli = parseBaseQuantity(quantity);
  const canAdd = picked !== null && !busy && milli !== null && milli > 0;

  const add = () => {
    if (!canAdd || picked === null || milli === null) return;
    const material = picked;
    const read = quantityRead(quantity);
    void run(async () => {
      await api.setModifierOptionRecipe({ modifierOptionId: option.id, rawMaterialId: material.id, quantityMilli: milli });
      setPicked(null);
      setQuantity("");
      return `«${option.name}» بقت بتسحب ${read} ${baseUnitName(material.baseUnit)} ${material.name}.`;
    });
  };

  const remove = (line: ModifierOptionRecipeDto) =>
    void run(async () => {
      await api.removeModifierOptionRecipe(option.id, line.rawMaterialId);
      return `اتشال ${line.rawMaterialName} من وصفة «${option.name}».`;
    });

  const total = lines.reduce((sum, l) => sum + l.lineCostCents, 0);

  return (
    <div className="option-recipe" data-recipe-for={option.name} data-busy={busy}>
      <p className="muted">
        وصفة «{option.name}»: اللي بيتسحب من المخزن زيادة لما الاختيار ده يتباع (فوق وصفة الصنف نفسه). بتسري على كل
        الأصناف اللي فيها الاختيار ده.
      </p>
      {lines.length === 0 ? (
        <p className="muted">مفيش خامات لسه.</p>
      ) : (
        <>
          <ul className="recipe-lines">
            {lines.map((line) => (
              <li key={line.id} data-material={line.rawMaterialName}>
                <span>
                  {line.rawMaterialName} · {formatBaseQuantity(line.quantityMilli)} {baseUnitName(line.baseUnit)} ·{" "}
                  {amountText(line.lineCostCents)} ج
                </span>
                <button
                  type="button"
                  className="icon-button"
                  title="شيل الخامة"
                  aria-label="شيل الخامة"
                  disabled={busy}
                  onClick={() => remove(line)}
                >
                  <Icon name="TRASH" size={16} />
                </button>
              </li>
            ))}
          </ul>
          <p className="recipe-total">تكلفة الاختيار: {amountText(total)} ج</p>
        </>
      )}
      <div className="recipe-add">
        <RawMaterialPicker
          materials={materials}
          pickedId={picked?.id ?? null}
          onPick={setPicked}
          usedIds={lines.map((l) => l.rawMaterialId)}
        />
        {picked && (
          <>
            <input
              autoFocus
              className="quantity-input"
              inputMode="decimal"
              aria-label="الكمية"
              placeholder="الكمية"
              value={quantity}
              onChange={(e) => setQuantity(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  add();
                }
              }}
            />
            <span>{baseUnitName(picked.baseUnit)}</span>
            <button type="button" className="button button-small button-primary" disabled={!canAdd} onClick={add}>
              ضيف
            </button>
          </>
        )}
      </div>
    </div>
  );
}
