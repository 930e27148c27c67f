import { describe, expect, it } from "vitest";
import { formFromSettings, parseDiscountCap, settingsToSave } from "./storeForm";

describe("parseDiscountCap", () => {
  it.each([
    ["", { ok: true, value: null }],
    ["   ", { ok: true, value: null }],
    ["12٫5", { ok: true, value: 12.5 }],
    ["12,5", { ok: false }],
    ["0", { ok: true, value: 0 }],
    ["100", { ok: true, value: 100 }],
    [" 15 ", { ok: true, value: 15 }],
    ["101", { ok: false }],
    ["-1", { ok: false }],
    ["abc", { ok: false }],
    ["1,2,3", { ok: false }],
  ])("%j", (text, result) => {
    expect(parseDiscountCap(text)).toEqual(result);
  });
});

describe("the form", () => {
  it("starts from the defaults for what the answer lacks", () => {
    const form = formFromSettings({ storeName: "Bunn", cashierMaxDiscountPercent: 15, itemNotePresets: ["a", "b"] });
    expect(form).toMatchObject({
      storeName: "Bunn",
      itemNotesMode: "BAR",
      shiftReportItems: "ITEMS",
      upsellEnabled: true,
      businessType: "DEVU",
      receiptLogo: "",
      discountText: "15",
      notesText: "a\nb",
    });
    expect(form.waTemplates).toBeUndefined();
  });

  it("trims the texts, splits the notes and leaves blank lines out", () => {
    const form = {
      ...formFromSettings({ storeName: "  مقهى  ", storePhone: " 010 ", waTemplates: undefined }),
      notesText: " سكر خفيف \n\n  \nتلج خفيف\r\n",
      discountText: "",
      receiptQrUrl: " https://x.example ",
    };
    const check = settingsToSave(form);
    expect(check.ok).toBe(true);
    if (!check.ok) return;
    expect(check.input).toMatchObject({
      storeName: "مقهى",
      storePhone: "010",
      receiptQrUrl: "https://x.example",
      cashierMaxDiscountPercent: null,
      itemNotePresets: ["سكر خفيف", "تلج خفيف"],
    });
    expect("discountText" in check.input).toBe(false);
  });

  it.each([
    [{ storeName: "   " }, "اكتب اسم المحل."],
    [{ storeName: "x", discountText: "101" }, "أقصى خصم للكاشير لازم يكون من 0 لـ 100%."],
  ])("refuses %o on the page", (change, text) => {
    expect(settingsToSave({ ...formFromSettings({}), ...change })).toEqual({ ok: false, message: text });
  });
});
