import { describe, expect, it } from "vitest";
import type { CategoryDto, ProductDto } from "../../shell/commands";
import {
  categoryWith,
  formFromProduct,
  newProductForm,
  productToSave,
  productWithOnline,
  sortCategories,
  stockFromText,
  type ProductForm,
} from "./productForm";

const latte: ProductDto = {
  id: 7,
  categoryId: 2,
  categoryName: "مشروبات ساخنة",
  name: "لاتيه",
  barcode: null,
  costPriceCents: 1250,
  sellingPriceCents: 4500,
  stock: 12,
  trackInventory: true,
  isActive: true,
  isAvailableOnline: false,
  onlineDescription: "لبن وإسبريسو",
  onlineImageUrl: null,
};

const filled = (change: Partial<ProductForm>): ProductForm => ({
  ...newProductForm(2),
  name: " موكا ",
  price: "50",
  ...change,
});

const refusal = (change: Partial<ProductForm>) => {
  const check = productToSave(filled(change));
  return check && !check.ok ? check.message : "saved";
};

describe("saving the product form", () => {
  it.each([
    ["empty price", { price: "" }, "السعر يجب أن يكون رقمًا أكبر من صفر."],
    ["zero price", { price: "0" }, "السعر يجب أن يكون رقمًا أكبر من صفر."],
    ["words for a price", { price: "خمسين" }, "السعر يجب أن يكون رقمًا أكبر من صفر."],
    ["negative cost", { cost: "-1" }, "التكلفة يجب أن تكون رقمًا صحيحًا."],
    ["words for a cost", { cost: "x" }, "التكلفة يجب أن تكون رقمًا صحيحًا."],
    ["price of exactly a million", { price: "1000000" }, "saved"],
    ["price one piastre above a million", { price: "1000000.01" }, "السعر أكبر من 1,000,000 ج — غالبًا اتكتب بأصفار زيادة. راجع الرقم."],
    ["cost above a million", { cost: "2000000" }, "التكلفة أكبر من 1,000,000 ج — غالبًا اتكتب بأصفار زيادة. راجع الرقم."],
    ["price checked before cost", { price: "0", cost: "-1" }, "السعر يجب أن يكون رقمًا أكبر من صفر."],
    ["a price an older file holds above the cap, kept", { price: "2000000", found: { priceCents: 200_000_000, costCents: 0 } }, "saved"],
    ["that price lowered, still above the cap", { price: "1500000", found: { priceCents: 200_000_000, costCents: 0 } }, "saved"],
    [
      "that price raised further",
      { price: "2000000.01", found: { priceCents: 200_000_000, costCents: 0 } },
      "السعر أكبر من 1,000,000 ج — غالبًا اتكتب بأصفار زيادة. راجع الرقم.",
    ],
    ["a cost an older file holds above the cap, kept", { cost: "3000000", found: { priceCents: 5000, costCents: 300_000_000 } }, "saved"],
    ["image link in capitals", { onlineImageUrl: "HTTPS://cdn.example/m.png" }, "saved"],
    ["unencrypted image link", { onlineImageUrl: "http://cdn.example/m.png" }, "رابط الصورة يجب أن يبدأ بـ https://"],
    ["image link without a scheme", { onlineImageUrl: "cdn.example/m.png" }, "رابط الصورة يجب أن يبدأ بـ https://"],
  ])("%s", (_what, change, text) => {
    expect(refusal(change)).toBe(text);
  });

  it("does nothing without a category", () => {
    expect(productToSave({ ...filled({}), categoryId: null })).toBeNull();
  });

  it("sends a new product with the comma price, the whole stock and no empty texts", () => {
    expect(productToSave(filled({ price: "12,5", cost: "", stock: "7.9", barcode: "  " }))).toEqual({
      ok: true,
      isNew: true,
      name: "موكا",
      input: {
        categoryId: 2,
        name: "موكا",
        costPriceCents: 0,
        sellingPriceCents: 1250,
        stock: 7,
        trackInventory: false,
        isAvailableOnline: true,
      },
    });
  });

  it("sends an existing product with its id, its active flag and its trimmed texts", () => {
    const form = { ...formFromProduct(latte), isActive: false, barcode: " 622100 " };
    const check = productToSave(form);
    expect(check).toEqual({
      ok: true,
      isNew: false,
      name: "لاتيه",
      input: {
        id: 7,
        categoryId: 2,
        name: "لاتيه",
        barcode: "622100",
        costPriceCents: 1250,
        sellingPriceCents: 4500,
        stock: 12,
        trackInventory: true,
        isActive: false,
        isAvailableOnline: false,
        onlineDescription: "لبن وإسبريسو",
      },
    });
  });

  it.each([
    ["7.9", 7],
    ["-3", 0],
    ["", 0],
    ["abc", 0],
    ["40", 40],
  ])("stock %j is saved as %i", (text, stock) => {
    expect(stockFromText(text)).toBe(stock);
  });
});

describe("the form of an existing product", () => {
  it("shows prices with two decimals and empty texts for missing ones", () => {
    expect(formFromProduct(latte)).toMatchObject({ price: "45.00", cost: "12.50", stock: "12", barcode: "", onlineImageUrl: "" });
  });
});

describe("switches of the lists", () => {
  it("re-sends a product's unchanged stock and leaves out its missing texts", () => {
    expect(productWithOnline(latte, true)).toEqual({
      id: 7,
      categoryId: 2,
      name: "لاتيه",
      costPriceCents: 1250,
      sellingPriceCents: 4500,
      stock: 12,
      trackInventory: true,
      isActive: true,
      isAvailableOnline: true,
      onlineDescription: "لبن وإسبريسو",
    });
  });

  it("changes one flag of a category and keeps the other", () => {
    const drinks: CategoryDto = { id: 3, name: "مشروبات", sortOrder: 2, isActive: true, isAvailableOnline: false };
    expect(categoryWith(drinks, { isActive: false })).toEqual({
      id: 3,
      name: "مشروبات",
      sortOrder: 2,
      isActive: false,
      isAvailableOnline: false,
    });
  });

  it("orders categories by position, ties by id", () => {
    const c = (id: number, sortOrder: number): CategoryDto => ({ id, name: `c${id}`, sortOrder, isActive: true, isAvailableOnline: true });
    expect(sortCategories([c(4, 2), c(1, 3), c(3, 2), c(2, 1)]).map((x) => x.id)).toEqual([2, 3, 4, 1]);
  });
});
