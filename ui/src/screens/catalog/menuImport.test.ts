import { describe, expect, it } from "vitest";
import { checkMenuFile, menuImportNotice } from "./menuImport";

const unreadable = "تعذّر قراءة الملف. تأكد أنه ملف JSON صحيح.";
const notMenu = "الملف ليس ملف منيو TALVIK (talvik-menu/v1).";

describe("checkMenuFile", () => {
  it.each([
    ["broken JSON", "{format:", { ok: false, message: unreadable }],
    ["no format tag", JSON.stringify({ categories: [] }), { ok: false, message: notMenu }],
    ["another format", JSON.stringify({ format: "talvik-menu/v2", categories: [] }), { ok: false, message: notMenu }],
    ["categories not a list", JSON.stringify({ format: "talvik-menu/v1", categories: {} }), { ok: false, message: notMenu }],
    ["a bare list", "[]", { ok: false, message: notMenu }],
    ["null", "null", { ok: false, message: notMenu }],
    [
      "products counted where they are a list",
      JSON.stringify({
        format: "talvik-menu/v1",
        categories: [{ products: [{}, {}] }, { products: "x" }, { products: [{}] }, null],
      }),
      { ok: true, categories: 4, products: 3 },
    ],
  ])("%s", (_what, text, check) => {
    expect(checkMenuFile(text)).toEqual(check);
  });
});

describe("menuImportNotice", () => {
  it.each([
    [{ productsCreated: 3, productsUpdated: 1, productsArchived: 0 }, "تم استيراد المنيو: 3 صنف جديد، 1 صنف محدَّث."],
    [
      { productsCreated: 0, productsUpdated: 5, productsArchived: 2 },
      "تم استيراد المنيو: 0 صنف جديد، 5 صنف محدَّث، 2 صنف قديم اتأرشف.",
    ],
  ])("%o", (result, text) => {
    expect(menuImportNotice(result)).toBe(text);
  });
});
