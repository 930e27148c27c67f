// The highest number an edit form lets through: today's cap, or the value the form opened with
// where an older file holds it above the cap, so that it can be kept as it is or lowered. A new
// record (nothing found) meets the cap alone.
export function capAsFound(cap: number, found: number | null | undefined): number {
  return Math.max(cap, found ?? cap);
}
