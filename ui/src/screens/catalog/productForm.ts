// The catalog screen's records: the category order, the product form as typed, and the inputs
// that the product writes send, with the page's own checks.
import type { CategoryDto, ProductDto } from "../../shell/commands";
import { amountInput, readDecimal } from "../../shell/format";
import { capAsFound } from "../../shell/forms/found";
import { poundsToCents } from "../../shell/units";

export function sortCategories(categories: readonly CategoryDto[]): CategoryDto[] {
  return [...categories].sort((a, b) => a.sortOrder - b.sortOrder || a.id - b.id);
}

export interface ProductForm {
  id: number | null;
  categoryId: number | null;
  name: string;
  barcode: string;
  price: string;
  cost: string;
  stock: string;
  trackInventory: boolean;
  isActive: boolean;
  isAvailableOnline: boolean;
  onlineDescription: string;
  onlineImageUrl: string;
  // The prices as stored when an edit opened: an older file may hold one above today's cap, and
  // the product can still be saved with it, or with a lower one.
  found: { priceCents: number; costCents: number } | null;
}

export function newProductForm(categoryId: number | null): ProductForm {
  return {
    id: null,
    categoryId,
    name: "",
    barcode: "",
    price: "",
    cost: "0",
    stock: "0",
    trackInventory: false,
    isActive: true,
    isAvailableOnline: true,
    onlineDescription: "",
    onlineImageUrl: "",
    found: null,
  };
}

export function formFromProduct(p: ProductDto): ProductForm {
  return {
    id: p.id,
    categoryId: p.categoryId,
    name: p.name,
    barcode: p.barcode ?? "",
    price: amountInput(p.sellingPriceCents),
    cost: amountInput(p.costPriceCents),
    stock: String(p.stock),
    trackInventory: p.trackInventory,
    isActive: p.isActive,
    isAvailableOnline: p.isAvailableOnline,
    onlineDescription: p.onlineDescription ?? "",
    onlineImageUrl: p.onlineImageUrl ?? "",
    found: { priceCents: p.sellingPriceCents, costCents: p.costPriceCents },
  };
}

// Above this a price was almost always typed with extra zeros.
export const MAX_PRICE_CENTS = 100_000_000;

// Whole units, never below 0; a text that is no number counts as 0.
export function stockFromText(text: string): number {
  const value = text.trim() === "" ? 0 : readDecimal(text);
  return value !== null ? Math.max(0, Math.floor(value)) : 0;
}

// Optional texts travel only when they hold something.
function withOptionalTexts(
  input: Record<string, unknown>,
  texts: { barcode: string | null; onlineDescription: string | null; onlineImageUrl: string | null },
) {
  const { barcode, onlineDescription, onlineImageUrl } = texts;
  for (const [key, value] of Object.entries({ barcode, onlineDescription, onlineImageUrl })) {
    const trimmed = value?.trim() ?? "";
    if (trimmed !== "") input[key] = trimmed;
  }
  return input;
}

export type SaveCheck =
  | { ok: true; isNew: boolean; name: string; input: Record<string, unknown> }
  | { ok: false; message: string };

// Null while the form has no category: there is nothing to save into.
export function productToSave(form: ProductForm): SaveCheck | null {
  if (form.categoryId === null) return null;
  const price = poundsToCents(form.price, "decimal");
  const cost = poundsToCents(form.cost.trim() === "" ? "0" : form.cost, "decimal");
  const stock = stockFromText(form.stock);
  if (price === null || price <= 0) return { ok: false, message: "السعر يجب أن يكون رقمًا أكبر من صفر." };
  if (cost === null || cost < 0) return { ok: false, message: "التكلفة يجب أن تكون رقمًا صحيحًا." };
  if (price > capAsFound(MAX_PRICE_CENTS, form.found?.priceCents))
    return { ok: false, message: "السعر أكبر من 1,000,000 ج — غالبًا اتكتب بأصفار زيادة. راجع الرقم." };
  if (cost > capAsFound(MAX_PRICE_CENTS, form.found?.costCents))
    return { ok: false, message: "التكلفة أكبر من 1,000,000 ج — غالبًا اتكتب بأصفار زيادة. راجع الرقم." };
  const image = form.onlineImageUrl.trim();
  if (image !== "" && !/^https:\/\//i.test(image))
    return { ok: false, message: "رابط الصورة يجب أن يبدأ بـ https://" };

  const name = form.name.trim();
  const input = withOptionalTexts(
    {
      ...(form.id !== null ? { id: form.id } : {}),
      categoryId: form.categoryId,
      name,
      costPriceCents: cost,
      sellingPriceCents: price,
      stock,
      trackInventory: form.trackInventory,
      ...(form.id !== null ? { isActive: form.isActive } : {}),
      isAvailableOnline: form.isAvailableOnline,
    },
    form,
  );
  return { ok: true, isNew: form.id === null, name, input };
}

// The full product as it stands with one flag changed: the stock goes back unchanged, so the
// switch writes no stock movement.
export function productWithOnline(p: ProductDto, isAvailableOnline: boolean): Record<string, unknown> {
  return withOptionalTexts(
    {
      id: p.id,
      categoryId: p.categoryId,
      name: p.name,
      costPriceCents: p.costPriceCents,
      sellingPriceCents: p.sellingPriceCents,
      stock: p.stock,
      trackInventory: p.trackInventory,
      isActive: p.isActive,
      isAvailableOnline,
    },
    p,
  );
}

export function categoryWith(
  c: CategoryDto,
  change: Partial<Pick<CategoryDto, "isActive" | "isAvailableOnline">>,
): Record<string, unknown> {
  return {
    id: c.id,
    name: c.name,
    sortOrder: c.sortOrder,
    isActive: change.isActive ?? c.isActive,
    isAvailableOnline: change.isAvailableOnline ?? c.isAvailableOnline,
  };
}
