import { afterEach, describe, expect, it, vi } from "vitest";
import { applyBusinessType, businessLabel, businessTitle, currentBusinessType, subscribeBusinessType } from "./business";

afterEach(() => {
  applyBusinessType("DEVU");
  vi.unstubAllGlobals();
});

describe("businessLabel", () => {
  it.each([
    ["شاشة البار", "DEVU", "شاشة البار"],
    ["شاشة البار", "RESTAURANT", "شاشة المطبخ"],
    ["ملاحظات الأصناف للبار", "RESTAURANT", "ملاحظات الأصناف للمطبخ"],
    ["ورقة البار وفاتورة الزبون", "RESTAURANT", "ورقة المطبخ وفاتورة الزبون"],
    ["من البار للبار", "RESTAURANT", "من المطبخ للمطبخ"],
    ["نقطة البيع", "RESTAURANT", "نقطة البيع"],
  ] as const)("%s as %s", (text, kind, expected) => {
    expect(businessLabel(text, kind)).toBe(expected);
  });
});

describe("applyBusinessType", () => {
  it("keeps only the two kinds, retitles the page and tells the subscribers", () => {
    const doc = { title: "TALVIK Café - POS" };
    vi.stubGlobal("document", doc);
    const seen: string[] = [];
    const stop = subscribeBusinessType(() => seen.push(currentBusinessType()));

    applyBusinessType("RESTAURANT");
    expect(doc.title).toBe("TALVIK Restaurant");
    expect(businessLabel("شاشة البار")).toBe("شاشة المطبخ");
    applyBusinessType("BAKERY");
    expect(doc.title).toBe("TALVIK Café");
    stop();
    applyBusinessType("RESTAURANT");

    expect(seen).toEqual(["RESTAURANT", "DEVU"]);
    expect(businessTitle("DEVU")).toBe("TALVIK Café");
  });
});
