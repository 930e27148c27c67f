// The menu file as the page checks it before sending it, and the notice of an import.

export type MenuFileCheck =
  | { ok: true; categories: number; products: number }
  | { ok: false; message: string };

export function checkMenuFile(text: string): MenuFileCheck {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, message: "تعذّر قراءة الملف. تأكد أنه ملف JSON صحيح." };
  }
  const menu = parsed as { format?: unknown; categories?: unknown } | null;
  if (menu === null || typeof menu !== "object" || menu.format !== "talvik-menu/v1" || !Array.isArray(menu.categories))
    return { ok: false, message: "الملف ليس ملف منيو TALVIK (talvik-menu/v1)." };
  const products = menu.categories.reduce<number>((sum, c) => {
    const list = (c as { products?: unknown } | null)?.products;
    return sum + (Array.isArray(list) ? list.length : 0);
  }, 0);
  return { ok: true, categories: menu.categories.length, products };
}

export interface MenuImportResult {
  productsCreated: number;
  productsUpdated: number;
  productsArchived: number;
}

export function menuImportNotice(r: MenuImportResult): string {
  const archived = r.productsArchived > 0 ? `، ${r.productsArchived} صنف قديم اتأرشف` : "";
  return `تم استيراد المنيو: ${r.productsCreated} صنف جديد، ${r.productsUpdated} صنف محدَّث${archived}.`;
}
