// Held carts: the stored list, the merge of a list an older version kept in the browser, the
// automatic label, the age shown, and which lines come back when a cart is resumed.
import type { ProductDto } from "../../shell/commands";
import type { CartLine } from "./types";

export const HELD_MAX = 30;
export const LABEL_MAX = 30;
export const LEGACY_KEY = "talvik-held-orders";

export interface HeldCart {
  id: string;
  label: string;
  heldAt: number;
  cart: CartLine[];
  discountEgp: string;
}

// Anything that is not a JSON list is no list at all.
export function parseHeldList(text: string | null | undefined): HeldCart[] {
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? (value as HeldCart[]) : [];
  } catch {
    return [];
  }
}

// The merged list, or null when the browser held nothing and the server's list stands.
export function mergeLegacy(server: HeldCart[], legacy: HeldCart[]): HeldCart[] | null {
  if (legacy.length === 0) return null;
  const known = new Set(server.map((h) => h.id));
  return [...server, ...legacy.filter((h) => !known.has(h.id))].slice(-HELD_MAX);
}

export function autoLabel(list: readonly HeldCart[]): string {
  const labels = new Set(list.map((h) => h.label));
  let n = list.length + 1;
  while (labels.has(`عميل ${n}`)) n += 1;
  return `عميل ${n}`;
}

export const withHeld = (list: readonly HeldCart[], entry: HeldCart) => [...list, entry].slice(-HELD_MAX);

export function newHeldId(now: number, random: () => number = Math.random): string {
  let tail = "";
  while (tail.length < 5) tail += Math.floor(random() * 36).toString(36);
  return `${now}-${tail}`;
}

export function ageLabel(now: number, heldAt: number): string {
  const m = Math.max(0, Math.floor((now - heldAt) / 60_000));
  if (m < 1) return "لسه متعلّق";
  if (m < 60) return `من ${m} د`;
  const h = Math.floor(m / 60);
  const rest = m % 60;
  return `من ${h === 1 ? "ساعة" : `${h} ساعات`}${rest !== 0 ? ` و${rest} د` : ""}`;
}

export const lineSummary = (line: CartLine) =>
  `${line.quantity}× ${line.product.name}${line.modifiers.length > 0 ? ` (${line.modifiers.map((m) => m.name).join("، ")})` : ""}`;

// A stored line the cart can take again: a product with its id, a whole quantity above 0 and a
// list of options. Lists kept by older versions or edited by hand may hold other shapes.
function usable(line: CartLine): boolean {
  return (
    typeof line === "object" &&
    line !== null &&
    typeof line.product?.id === "number" &&
    Number.isInteger(line.quantity) &&
    line.quantity > 0 &&
    Array.isArray(line.modifiers)
  );
}

export const UNUSABLE_HELD = "الطلب ده متسجل بشكل مش سليم ومينفعش يرجع للسلة.";

// With the full product list (`fresh`), a line keeps the fresh record or goes when its product
// is gone or inactive; without it, the grid vouches for a product and nothing is dropped. A
// held cart with a line the cart cannot take throws, before anything has changed.
export function resumeLines(
  lines: readonly CartLine[],
  fresh: readonly ProductDto[] | null,
  grid: readonly ProductDto[],
): { kept: CartLine[]; dropped: string[] } {
  if (!Array.isArray(lines) || !lines.every(usable)) throw new Error(UNUSABLE_HELD);
  const kept: CartLine[] = [];
  const dropped: string[] = [];
  for (const line of lines) {
    const found = (fresh ?? grid).find((p) => p.id === line.product.id);
    if (found && found.isActive) kept.push({ ...line, product: found });
    else if (fresh) dropped.push(line.product.name);
    else kept.push(line);
  }
  return { kept, dropped };
}

export function resumeNotice(label: string, parkedInstead: boolean, dropped: readonly string[]): string {
  let text = `رجع طلب «${label}».`;
  if (parkedInstead) text += " الطلب اللي كان مفتوح اتعلّق مكانه.";
  if (dropped.length > 0) text += ` اتشال منه (مش متاح دلوقتي): ${dropped.join("، ")}.`;
  return text;
}
