import { describe, expect, it } from "vitest";
import { announcement, fitShare, newlyReady, tileSizing } from "./callBoard";

const entry = (orderId: number, number = String(orderId)) => ({ orderId, number, readyAt: null });

describe("call board", () => {
  it("new ready numbers only after the first answer", () => {
    const board = { preparing: [entry(1)], ready: [entry(3), entry(2)] };
    expect(newlyReady(null, board)).toEqual([]);
    expect(newlyReady(new Set([2]), board).map((e) => e.orderId)).toEqual([3]);
    expect(newlyReady(new Set([]), board).map((e) => e.number)).toEqual(["3", "2"]);
  });

  it("announces the new numbers joined by the Arabic comma", () => {
    expect(announcement([entry(1, "7"), entry(2, "ORD-0009")])).toBe("جاهز: 7، ORD-0009");
  });

  it("tile sizes by the count drawn", () => {
    expect(tileSizing(4).number).toBe("clamp(88px, 9vw, 176px)");
    expect(tileSizing(5).column).toBe("clamp(170px, 13vw, 260px)");
    expect(tileSizing(12).column).toBe("clamp(150px, 15vw, 240px)");
  });

  it("keeps a number that fits whole, shrinks a long one to its room, and stops at the least size", () => {
    const cases: [string, [number, number, number, number], number][] = [
      ["fits", [200, 120, 115, 24], 1],
      ["exactly fits", [200, 200, 115, 24], 1],
      ["twice too wide", [200, 400, 100, 24], 0.5],
      ["the least size holds", [100, 1000, 100, 24], 0.24],
      ["no room measured yet", [0, 300, 100, 24], 1],
    ];
    for (const [what, [room, natural, full, least], share] of cases)
      expect(fitShare(room, natural, full, least), what).toBeCloseTo(share, 6);
  });
});
