// The raw-material picker of option recipes and purchase invoices: a button that opens a search
// over the active materials, with category chips and keyboard moves.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { RawMaterialDto } from "../commands";
import { Icon } from "../icons";
import { categoryChips, categoryName, pickMaterials } from "../materials";
import { costPerDisplayUnit, displayUnitName, milliToDisplay } from "../units";

function rowDetails(m: RawMaterialDto): string {
  const unit = displayUnitName(m.baseUnit);
  let text = `${categoryName(m.category)} · موجود ${milliToDisplay(m.currentStockMilli, m.baseUnit, 2)} ${unit}`;
  if (m.costPerBaseUnitMilliCents > 0)
    text += ` · ${costPerDisplayUnit(m.costPerBaseUnitMilliCents, m.baseUnit, { maxDecimals: 2 })} ج/${unit}`;
  return text;
}

export function RawMaterialPicker({
  materials,
  pickedId,
  onPick,
  usedIds = [],
}: {
  materials: readonly RawMaterialDto[];
  pickedId: number | null;
  onPick(material: RawMaterialDto): void;
  usedIds?: readonly number[];
}) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [chip, setChip] = useState<string | null>(null);
  const [highlight, setHighlight] = useState(0);
  const list = useRef<HTMLUListElement>(null);

  const shown = useMemo(() => pickMaterials(materials, query, chip), [materials, query, chip]);
  const chips = useMemo(() => categoryChips(materials), [materials]);
  const activeCount = useMemo(() => materials.filter((m) => m.isActive).length, [materials]);

  useEffect(() => setHighlight(0), [query, chip]);
  useEffect(() => {
    if (open) list.current?.children[highlight]?.scrollIntoView({ block: "nearest" });
  }, [open, highlight]);

  const pick = (m: RawMaterialDto) => {
    onPick(m);
    setOpen(false);
    setQuery("");
  };

  if (!open) {
    const picked = materials.find((m) => m.id === pickedId) ?? null;
    return (
      <button type="button" className="picker-closed" title="دوس عشان تدوّر على الخامة" onClick={() => setOpen(true)}>
        <span>{picked ? `${picked.name} · ${displayUnitName(picked.baseUnit)}` : "اختار الخامة…"}</span>
        <Icon name="SEARCH" size={16} />
      </button>
    );
  }

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setHighlight((h) => Math.min(h + 1, Math.max(shown.length - 1, 0)));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setHighlight((h) => Math.max(h - 1, 0));
    } else if (e.key === "Enter") {
      e.preventDefault();
      const m = shown[highlight];
      if (m) pick(m);
    } else if (e.key === "Escape") {
      e.preventDefault();
      setOpen(false);
    }
  };

  return (
    <div className="picker-open">
      <input
        autoFocus
        type="search"
        aria-label="اكتب اسم الخامة…"
        placeholder="اكتب اسم الخامة…"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={onKey}
      />
      <div className="picker-chips">
        <button type="button" className={`chip ${chip === null ? "is-selected" : ""}`} onClick={() => setChip(null)}>
          الكل ({activeCount})
        </button>
        {chips.map((c) => (
          <button
            key={c.code}
            type="button"
            className={`chip ${chip === c.code ? "is-selected" : ""}`}
            aria-pressed={chip === c.code}
            onClick={() => setChip((current) => (current === c.code ? null : c.code))}
          >
            {categoryName(c.code)} ({c.count})
          </button>
        ))}
      </div>
      {shown.length === 0 ? (
        <p className="muted picker-empty">مفيش خامة بالاسم ده. ضيفها من شاشة الخامات الأول.</p>
      ) : (
        <ul className="picker-list" role="listbox" ref={list}>
          {shown.map((m, i) => (
            <li
              key={m.id}
              role="option"
              aria-selected={i === highlight}
              className={i === highlight ? "is-highlighted" : ""}
              onMouseEnter={() => setHighlight(i)}
              onClick={() => pick(m)}
            >
              <span>
                {m.name}
                {usedIds.includes(m.id) && <span className="muted"> (في الفاتورة)</span>}
              </span>
              <small className="muted">{rowDetails(m)}</small>
            </li>
          ))}
        </ul>
      )}
      <div className="picker-footer">
        <small className="muted">↑↓ للتنقل · Enter للاختيار · Esc للقفل</small>
        <button type="button" className="button button-small button-quiet" onClick={() => setOpen(false)}>
          قفل
        </button>
      </div>
    </div>
  );
}
