import { describe, expect, it } from "vitest";
import { categoriesFor, categoryChips, categoryName, normalizeSearch, pickMaterials } from "./materials";

const material = (id: number, name: string, category: string, sku = `RM-${id}`, isActive = true) => ({
  id,
  name,
  sku,
  category,
  isActive,
});

const stock = [
  material(1, "لبن كامل الدسم", "DAIRY"),
  material(2, "بن إسبريسو", "COFFEE_BEANS", "ESP-1"),
  material(3, "قَهْوَة تركي", "COFFEE_BEANS"),
  material(4, "لبن خالي الدسم", "DAIRY", "RM-4", false),
  material(5, "سيرب كراميل", "SYRUPS"),
  material(6, "لبن جوز الهند", "DAIRY"),
  material(7, "أكواب ورق", "PACKAGING"),
];

const names = (list: { name: string }[]) => list.map((m) => m.name);

describe("normalizeSearch", () => {
  it.each([
    ["قَهْوَة", "قهوه"],
    ["إسبريسو", "اسبريسو"],
    ["آيس كوفي", "ايس كوفي"],
    ["مستشفى", "مستشفي"],
    ["كـــراميل", "كراميل"],
    ["  Latte   MILK ", "latte milk"],
  ])("%s reads as %s", (text, normalized) => {
    expect(normalizeSearch(text)).toBe(normalized);
  });
});

describe("pickMaterials", () => {
  it.each([
    ["", null, ["أكواب ورق", "بن إسبريسو", "سيرب كراميل", "قَهْوَة تركي", "لبن جوز الهند", "لبن كامل الدسم"]],
    ["قهوه", null, ["قَهْوَة تركي"]],
    ["اسبريسو", null, ["بن إسبريسو"]],
    ["esp", null, ["بن إسبريسو"]],
    ["الدسم لبن", null, ["لبن كامل الدسم"]],
    ["لبن", "DAIRY", ["لبن جوز الهند", "لبن كامل الدسم"]],
    ["", "COFFEE_BEANS", ["بن إسبريسو", "قَهْوَة تركي"]],
    ["خالي", null, []],
  ])("query %j in chip %s", (query, chip, expected) => {
    expect(names(pickMaterials(stock, query, chip))).toEqual(expected);
  });

  it("puts names that begin with the query before names that only hold it", () => {
    const list = [material(1, "سيرب بندق", "SYRUPS"), material(2, "بندق محمص", "FOOD")];
    expect(names(pickMaterials(list, "بندق", null))).toEqual(["بندق محمص", "سيرب بندق"]);
  });
});

describe("categories", () => {
  it("counts the active materials per category, the fullest first", () => {
    expect(categoryChips(stock)).toEqual([
      { code: "DAIRY", count: 2 },
      { code: "COFFEE_BEANS", count: 2 },
      { code: "SYRUPS", count: 1 },
      { code: "PACKAGING", count: 1 },
    ]);
  });

  it("offers each business its own categories and names unknown codes by their code", () => {
    expect(categoriesFor("DEVU")[0]).toBe("COFFEE_BEANS");
    expect(categoriesFor("RESTAURANT")).not.toContain("COFFEE_BEANS");
    expect(categoryName("COFFEE_BEANS")).toBe("حبوب قهوة");
    expect(categoryName("SPICES")).toBe("SPICES");
  });
});
