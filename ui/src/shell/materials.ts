// What every screen that shows raw materials shares: the category names, the categories a
// business type offers, and the search of the raw-material picker.
import type { BusinessKind } from "./business";

export const MATERIAL_CATEGORY_NAMES: Record<string, string> = {
  COFFEE_BEANS: "حبوب قهوة",
  DAIRY: "ألبان",
  SYRUPS: "نكهات وسيرب",
  PACKAGING: "تعبئة وتغليف",
  CONSUMABLES: "مستهلكات",
  FOOD: "أكل",
  FINISHED_GOODS: "جاهز (حلويات ومخبوزات)",
  MEAT: "لحوم",
  POULTRY: "فراخ",
  SEAFOOD: "أسماك",
  PRODUCE: "خضار وفاكهة",
  GROCERY: "بقالة وتوابل",
  BAKERY: "عيش ومخبوزات",
  BEVERAGES: "مشروبات",
  SAUCES: "صوصات",
};

export const categoryName = (code: string) => MATERIAL_CATEGORY_NAMES[code] ?? code;

const CAFE_CATEGORIES = ["COFFEE_BEANS", "DAIRY", "SYRUPS", "FOOD", "FINISHED_GOODS", "PACKAGING", "CONSUMABLES"];
const RESTAURANT_CATEGORIES = [
  "MEAT",
  "POULTRY",
  "SEAFOOD",
  "PRODUCE",
  "DAIRY",
  "GROCERY",
  "BAKERY",
  "SAUCES",
  "BEVERAGES",
  "FINISHED_GOODS",
  "PACKAGING",
  "CONSUMABLES",
];

export const categoriesFor = (kind: BusinessKind): readonly string[] =>
  kind === "RESTAURANT" ? RESTAURANT_CATEGORIES : CAFE_CATEGORIES;

// --- the picker's search -------------------------------------------------------------------

// Diacritics and tatweel dropped, the hamza forms of alef, taa marbuta and alef maqsura written
// as the letters people type for them, so "قهوه" finds "قَهْوَة".
export function normalizeSearch(text: string): string {
  return text
    .toLowerCase()
    .replace(/[\u064B-\u0652\u0640]/g, "")
    .replace(/[أإآ]/g, "ا")
    .replace(/ة/g, "ه")
    .replace(/ى/g, "ي")
    .replace(/\s+/g, " ")
    .trim();
}

export interface PickableMaterial {
  id: number;
  name: string;
  sku: string;
  category: string;
  isActive: boolean;
}

export interface CategoryChip {
  code: string;
  count: number;
}

// One chip per category among the active materials, the fullest first.
export function categoryChips(materials: readonly PickableMaterial[]): CategoryChip[] {
  const counts = new Map<string, number>();
  for (const m of materials) if (m.isActive) counts.set(m.category, (counts.get(m.category) ?? 0) + 1);
  return [...counts].map(([code, count]) => ({ code, count })).sort((a, b) => b.count - a.count);
}

// The active materials of the chip (all when none) that hold every word of the query in their
// name or SKU; names that begin with the whole query come first, then by name.
export function pickMaterials<T extends PickableMaterial>(
  materials: readonly T[],
  query: string,
  chip: string | null,
): T[] {
  const q = normalizeSearch(query);
  const words = q === "" ? [] : q.split(" ");
  const collator = new Intl.Collator("ar");
  return materials
    .filter((m) => m.isActive && (chip === null || m.category === chip))
    .map((m) => ({ m, name: normalizeSearch(m.name), haystack: normalizeSearch(`${m.name} ${m.sku}`) }))
    .filter(({ haystack }) => words.every((w) => haystack.includes(w)))
    .sort((a, b) => {
      const aFirst = a.name.startsWith(q) ? 0 : 1;
      const bFirst = b.name.startsWith(q) ? 0 : 1;
      return aFirst - bFirst || collator.compare(a.m.name, b.m.name);
    })
    .map(({ m }) => m);
}
