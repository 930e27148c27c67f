import { describe, expect, it } from "vitest";
import { groupDescription, groupToAdd, optionToSave, presetKind } from "./modifierRules";

describe("the kind offered for a new group", () => {
  it.each([
    ["no group yet", [], "SIZE"],
    ["a required single choice", [{ isRequired: true, allowMultiple: false }], "ADDONS"],
    ["only add-ons", [{ isRequired: false, allowMultiple: true }], "SIZE"],
    ["a required multiple choice", [{ isRequired: true, allowMultiple: true }], "SIZE"],
    [
      "add-ons, then a size",
      [
        { isRequired: false, allowMultiple: true },
        { isRequired: true, allowMultiple: false },
      ],
      "ADDONS",
    ],
  ] as const)("%s", (_what, groups, kind) => {
    expect(presetKind(groups)).toBe(kind);
  });
});

describe("a new group", () => {
  it.each([
    ["SIZE", "", { name: "الحجم", isRequired: true, allowMultiple: false }],
    ["ADDONS", "   ", { name: "الإضافات", isRequired: false, allowMultiple: true }],
    ["CHOICE", "", { name: "اختيار", isRequired: false, allowMultiple: false }],
    ["CHOICE", " نوع اللبن ", { name: "نوع اللبن", isRequired: false, allowMultiple: false }],
  ] as const)("%s named %j", (kind, typed, group) => {
    expect(groupToAdd(kind, typed)).toEqual(group);
  });

  it.each([
    [{ isRequired: true, allowMultiple: false }, "إجباري · اختيار واحد"],
    [{ isRequired: false, allowMultiple: true }, "اختياري · أكتر من اختيار"],
  ])("%o reads %s", (group, text) => {
    expect(groupDescription(group)).toBe(text);
  });
});

describe("a typed option", () => {
  it.each([
    [" دبل ", "10", { ok: true, name: "دبل", priceDeltaCents: 1000 }],
    ["عادي", "0", { ok: true, name: "عادي", priceDeltaCents: 0 }],
    ["عادي", "", { ok: true, name: "عادي", priceDeltaCents: 0 }],
    ["جبنة", "2,5", { ok: true, name: "جبنة", priceDeltaCents: 250 }],
    ["كبير", "1000000", { ok: true, name: "كبير", priceDeltaCents: 100000000 }],
    ["  ", "5", { ok: false, message: "اكتب اسم الاختيار." }],
    ["كبير", "-1", { ok: false, message: "السعر الإضافي لازم يكون صفر أو أكتر." }],
    ["كبير", "خمسة", { ok: false, message: "السعر الإضافي لازم يكون صفر أو أكتر." }],
    ["كبير", "1000000.5", { ok: false, message: "السعر الإضافي أكبر من 1,000,000 ج — غالبًا اتكتب بأصفار زيادة." }],
  ])("%j at %j", (name, price, check) => {
    expect(optionToSave(name, price)).toEqual(check);
  });

  // An option an older file holds above the cap, edited: its price kept or lowered is let
  // through, raised further it meets the cap's sentence.
  it.each([
    ["its price as found", "2000000", { ok: true, name: "كبير", priceDeltaCents: 200000000 }],
    ["its price lowered, still above the cap", "1500000", { ok: true, name: "كبير", priceDeltaCents: 150000000 }],
    ["its price raised further", "2000000.01", { ok: false, message: "السعر الإضافي أكبر من 1,000,000 ج — غالبًا اتكتب بأصفار زيادة." }],
  ])("found at 2,000,000 ج: %s", (_what, price, check) => {
    expect(optionToSave("كبير", price, 200_000_000)).toEqual(check);
  });
});
