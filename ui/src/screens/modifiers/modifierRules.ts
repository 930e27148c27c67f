// The sizes-and-add-ons editor's rules: the kinds of group it adds, which kind it offers first,
// and the checks of a typed option.
import type { ModifierGroupDto } from "../../shell/commands";
import { MAX_PRICE_CENTS } from "../catalog/productForm";
import { capAsFound } from "../../shell/forms/found";
import { poundsToCents } from "../../shell/units";

export type GroupKind = "SIZE" | "ADDONS" | "CHOICE";

export interface GroupKindInfo {
  kind: GroupKind;
  label: string;
  hint: string;
  isRequired: boolean;
  allowMultiple: boolean;
  defaultName: string;
}

export const GROUP_KINDS: readonly GroupKindInfo[] = [
  {
    kind: "SIZE",
    label: "أحجام (اختيار واحد إجباري)",
    hint: "سنجل / دبل، صغير / وسط / كبير",
    isRequired: true,
    allowMultiple: false,
    defaultName: "الحجم",
  },
  {
    kind: "ADDONS",
    label: "إضافات (أكتر من اختيار)",
    hint: "جبنة زيادة، صوص، بيكون…",
    isRequired: false,
    allowMultiple: true,
    defaultName: "الإضافات",
  },
  {
    kind: "CHOICE",
    label: "اختيار واحد (اختياري)",
    hint: "نوع اللبن، درجة السكر…",
    isRequired: false,
    allowMultiple: false,
    defaultName: "اختيار",
  },
];

export const kindInfo = (kind: GroupKind) => GROUP_KINDS.find((k) => k.kind === kind) ?? GROUP_KINDS[0];

// A product that already has its size choice is most likely getting add-ons next.
export function presetKind(groups: readonly Pick<ModifierGroupDto, "isRequired" | "allowMultiple">[]): GroupKind {
  return groups.some((g) => g.isRequired && !g.allowMultiple) ? "ADDONS" : "SIZE";
}

export function groupToAdd(kind: GroupKind, typedName: string) {
  const info = kindInfo(kind);
  const name = typedName.trim() || info.defaultName;
  return { name, isRequired: info.isRequired, allowMultiple: info.allowMultiple };
}

export function groupDescription(g: Pick<ModifierGroupDto, "isRequired" | "allowMultiple">): string {
  return `${g.isRequired ? "إجباري" : "اختياري"} · ${g.allowMultiple ? "أكتر من اختيار" : "اختيار واحد"}`;
}

export type OptionCheck = { ok: true; name: string; priceDeltaCents: number } | { ok: false; message: string };

// `foundCents`: the price an edited option opened with (an older file may hold it above the cap).
export function optionToSave(typedName: string, priceText: string, foundCents?: number): OptionCheck {
  const name = typedName.trim();
  if (name === "") return { ok: false, message: "اكتب اسم الاختيار." };
  const cents = poundsToCents(priceText, "decimal");
  if (cents === null || cents < 0) return { ok: false, message: "السعر الإضافي لازم يكون صفر أو أكتر." };
  if (cents > capAsFound(MAX_PRICE_CENTS, foundCents))
    return { ok: false, message: "السعر الإضافي أكبر من 1,000,000 ج — غالبًا اتكتب بأصفار زيادة." };
  return { ok: true, name, priceDeltaCents: cents };
}
