// The kind of store, known to the whole page: it renames the bar to the kitchen for restaurants
// and chooses the window title.
import { useSyncExternalStore } from "react";

export type BusinessKind = "DEVU" | "RESTAURANT";

let current: BusinessKind = "DEVU";
const subscribers = new Set<() => void>();

export function businessTitle(kind: BusinessKind = current): string {
  return kind === "RESTAURANT" ? "TALVIK Restaurant" : "TALVIK Café";
}

export function currentBusinessType(): BusinessKind {
  return current;
}

export function applyBusinessType(value: unknown): void {
  current = value === "RESTAURANT" ? "RESTAURANT" : "DEVU";
  if (typeof document !== "undefined") document.title = businessTitle(current);
  for (const notify of subscribers) notify();
}

export function subscribeBusinessType(notify: () => void): () => void {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

// "للبار" is not a form of "البار" in writing (no alif), so both forms are replaced.
export function businessLabel(text: string, kind: BusinessKind = current): string {
  if (kind !== "RESTAURANT") return text;
  return text.replaceAll("للبار", "للمطبخ").replaceAll("البار", "المطبخ");
}

export function useBusinessType(): BusinessKind {
  return useSyncExternalStore(subscribeBusinessType, currentBusinessType, currentBusinessType);
}
