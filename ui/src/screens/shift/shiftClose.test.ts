import { describe, expect, it } from "vitest";
import { closeRequest, materialLine, type CloseForm, type MaterialCountResult } from "./shiftClose";

const beans = { rawMaterialId: 4, name: "بن", baseUnit: "G" };
const form = (f: Partial<CloseForm>): CloseForm => ({ actualCashEgp: "500", handoverMode: "keep", floatKeptEgp: "", counts: { 4: "1.25" }, ...f });

describe("the close request", () => {
  it.each([
    ["keep sends all the counted cash as the float", {}, { floatKeptCents: 50000, actualCashCents: 50000 }],
    ["handed sends the float typed", { handoverMode: "handed", floatKeptEgp: "100" } as const, { floatKeptCents: 10000 }],
    ["no choice", { handoverMode: "" } as const, "اختار: الفلوس هتفضل في الدرج للوردية الجاية، ولا اتسلّمت للمالك دلوقتي؟"],
    ["a float above the count", { handoverMode: "handed", floatKeptEgp: "600" } as const, "العهدة اللي هتسيبها أكبر من الفلوس اللي في الدرج."],
    ["a material not counted", { counts: { 4: " " } }, "اعدّ «بن» واكتب العدد قبل القفل."],
    ["a count grouped in thousands", { actualCashEgp: "1,535" }, { actualCashCents: 153500, floatKeptCents: 153500 }],
    ["a count in Arabic digits", { actualCashEgp: "١٬٥٣٥٫٥" }, { actualCashCents: 153550 }],
    ["handed with no float left", { handoverMode: "handed", floatKeptEgp: " " } as const, { floatKeptCents: 0 }],
    // No text is ever taken for 0: each field that is no number is named.
    ["a count that is no number", { actualCashEgp: "1,53" }, "«المبلغ الفعلي المعدود بالدرج» لازم يكون رقم واحد، زي 1500 أو 1,500.50."],
    ["an empty count", { actualCashEgp: "" }, "«المبلغ الفعلي المعدود بالدرج» لازم يكون رقم واحد، زي 1500 أو 1,500.50."],
    ["a float that is no number", { handoverMode: "handed", floatKeptEgp: "مية" } as const, "«العهدة اللي سبتها في الدرج» لازم يكون رقم واحد، زي 1500 أو 1,500.50."],
    ["a material count that is no number", { counts: { 4: "1,2" } }, "«بن» لازم يكون رقم واحد، زي 1500 أو 1,500.50."],
  ])("%s", (_what, patch, expected) => {
    const r = closeRequest(9, form(patch), [beans]);
    if (typeof expected === "string") expect(r).toEqual({ error: expected });
    else expect("request" in r && r.request).toMatchObject({ shiftId: 9, ...expected, materialCounts: [{ rawMaterialId: 4, countedMilli: 1250 }] });
  });
});

describe("counted materials", () => {
  const m = (p: Partial<MaterialCountResult>): MaterialCountResult => ({
    rawMaterialId: 1,
    name: "لبن",
    baseUnit: "ML",
    countedMilli: 1_500_000,
    systemMilli: 1_500_000,
    diffMilli: 0,
    estUnrecordedSalesCents: null,
    ...p,
  });
  it.each([
    [{}, "1,500 / 1,500 مل"],
    [{ countedMilli: 1_200_000, diffMilli: -300_000, estUnrecordedSalesCents: 4550 }, "1,200 / 1,500 مل (ناقص 300) ≈ 46 ج.م مبيعات مش متسجلة"],
    [{ baseUnit: "PCS", countedMilli: 2500, systemMilli: 2000, diffMilli: 500 }, "2.5 / 2 قطعة (زيادة 0.5)"],
  ])("%j", (p, text) => expect(materialLine(m(p))).toBe(text));
});
