import { describe, expect, it } from "vitest";
import type { ProductDto } from "../../shell/commands";
import {
  ageLabel,
  autoLabel,
  mergeLegacy,
  parseHeldList,
  resumeLines,
  resumeNotice,
  UNUSABLE_HELD,
  withHeld,
  type HeldCart,
} from "./held";
import type { CartLine } from "./types";

const held = (id: string, label = id): HeldCart => ({ id, label, heldAt: 0, cart: [], discountEgp: "0" });
const product = (id: number, isActive = true) => ({ id, name: `p${id}`, isActive }) as ProductDto;
const line = (id: number): CartLine => ({ product: product(id), quantity: 1, modifiers: [] });

describe("held lists", () => {
  it.each([
    ["not json", "{x", 0],
    ["not a list", '{"a":1}', 0],
    ["empty", "", 0],
    ["a list", '[{"id":"1"}]', 1],
  ])("%s", (_what, text, n) => expect(parseHeldList(text)).toHaveLength(n));

  it("merges a browser list once, without duplicates, keeping the last thirty", () => {
    expect(mergeLegacy([held("a")], [])).toBeNull();
    expect(mergeLegacy([held("a")], [held("a"), held("b")])!.map((h) => h.id)).toEqual(["a", "b"]);
    const many = Array.from({ length: 30 }, (_, i) => held(`s${i}`));
    expect(mergeLegacy(many, [held("x")])!.map((h) => h.id).slice(-2)).toEqual(["s29", "x"]);
  });

  it("drops the oldest of thirty-one", () => {
    const many = Array.from({ length: 30 }, (_, i) => held(`s${i}`));
    const next = withHeld(many, held("new"));
    expect(next).toHaveLength(30);
    expect(next[0]!.id).toBe("s1");
  });

  it.each([
    [[], "عميل 1"],
    [[held("a", "عميل 2"), held("b", "عميل 3")], "عميل 4"],
    [[held("a", "x")], "عميل 2"],
  ])("automatic label after %j", (list, label) => expect(autoLabel(list)).toBe(label));
});

describe("ages", () => {
  it.each([
    [30_000, "لسه متعلّق"],
    [-5_000, "لسه متعلّق"],
    [5 * 60_000, "من 5 د"],
    [60 * 60_000, "من ساعة"],
    [61 * 60_000, "من ساعة و1 د"],
    [120 * 60_000, "من 2 ساعات"],
    [150 * 60_000, "من 2 ساعات و30 د"],
  ])("%i ms", (ms, text) => expect(ageLabel(ms, 0)).toBe(text));
});

describe("resuming", () => {
  it("drops lines whose product is gone or inactive, when the list could be read", () => {
    const r = resumeLines([line(1), line(2), line(3)], [product(1), product(2, false)], []);
    expect(r.kept.map((l) => l.product.id)).toEqual([1]);
    expect(r.dropped).toEqual(["p2", "p3"]);
  });
  it("keeps every line when the list could not be read", () => {
    const r = resumeLines([line(1), line(2)], null, [product(1)]);
    expect(r.kept.map((l) => l.product.id)).toEqual([1, 2]);
    expect(r.dropped).toEqual([]);
  });
  it.each([
    ["no product", { quantity: 1, modifiers: [] }],
    ["a quantity of 0", { ...line(1), quantity: 0 }],
    ["a quantity as text", { ...line(1), quantity: "2" }],
    ["no option list", { product: product(1), quantity: 1 }],
  ])("refuses a held cart with a line of %s, whole", (_what, bad) => {
    expect(() => resumeLines([line(1), bad as CartLine], [product(1)], [])).toThrow(UNUSABLE_HELD);
  });
  it.each([
    [false, [], "رجع طلب «عميل 1»."],
    [true, [], "رجع طلب «عميل 1». الطلب اللي كان مفتوح اتعلّق مكانه."],
    [false, ["لاتيه", "موكا"], "رجع طلب «عميل 1». اتشال منه (مش متاح دلوقتي): لاتيه، موكا."],
  ])("notice parked=%j dropped=%j", (parked, dropped, text) => expect(resumeNotice("عميل 1", parked, dropped)).toBe(text));
});
