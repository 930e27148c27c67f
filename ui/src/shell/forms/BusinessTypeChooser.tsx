// Two large options for the kind of store; the first run and the store settings share it.
import type { BusinessKind } from "../business";
import { Icon } from "../icons";

const OPTIONS: { kind: BusinessKind; label: string; icon: string }[] = [
  { kind: "DEVU", label: "كافيه", icon: "CAFE" },
  { kind: "RESTAURANT", label: "مطعم", icon: "RESTAURANT" },
];

export function businessKindName(kind: BusinessKind): string {
  return kind === "RESTAURANT" ? "مطعم" : "كافيه";
}

export function BusinessTypeChooser({
  value,
  onChange,
}: {
  value: BusinessKind | null;
  onChange(kind: BusinessKind): void;
}) {
  return (
    <div className="kind-chooser" role="radiogroup" aria-label="نوع المحل">
      {OPTIONS.map((option) => (
        <button
          key={option.kind}
          type="button"
          role="radio"
          aria-checked={value === option.kind}
          className={`kind-option${value === option.kind ? " is-selected" : ""}`}
          onClick={() => onChange(option.kind)}
        >
          <Icon name={option.icon} size={36} />
          <span>{option.label}</span>
        </button>
      ))}
    </div>
  );
}
