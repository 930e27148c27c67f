import { describe, expect, it } from "vitest";
import { bitAt, decodeLogo, ditherToBits, encodeLogo, logoSize } from "./receiptLogo";

describe("logoSize", () => {
  it.each([
    [1000, 500, 288, 288, 144],
    [300, 900, 288, 80, 240],
    [16, 16, 288, 240, 240],
    [2, 240, 192, 8, 240],
    [4000, 10, 384, 384, 1],
    [1000, 1, 192, 192, 1],
  ])("%i × %i at %i dots → %i × %i", (iw, ih, choice, w, h) => {
    expect(logoSize(iw, ih, choice)).toEqual({ w, h });
  });
});

describe("packing", () => {
  it.each([
    [288, 36],
    [250, 32],
    [8, 1],
    [9, 2],
  ])("%i dots wide make rows of %i bytes", (w, rowBytes) => {
    const black = new Float32Array(w * 2);
    expect(ditherToBits(black, w, 2, false).bytes).toHaveLength(rowBytes * 2);
  });

  it("sets the leftmost dot in the high bit and leaves the padding clear", () => {
    const w = 250;
    const bitmap = ditherToBits(new Float32Array(w), w, 1, false);
    expect(bitmap.bytes[0]).toBe(0xff);
    expect(bitmap.bytes[31]).toBe(0b1100_0000);

    const lum = new Float32Array(10).fill(255);
    lum[0] = 0;
    lum[9] = 127.9;
    const sparse = ditherToBits(lum, 10, 1, false);
    expect([...sparse.bytes]).toEqual([0b1000_0000, 0b0100_0000]);
  });

  it("thresholds at 128 without smoothing and spreads the error with it", () => {
    const grey = new Float32Array(16 * 16).fill(128);
    const plain = ditherToBits(grey, 16, 16, false);
    expect([...plain.bytes].every((b) => b === 0)).toBe(true);

    const smooth = ditherToBits(grey, 16, 16, true);
    let black = 0;
    for (let y = 0; y < 16; y++) for (let x = 0; x < 16; x++) if (bitAt(smooth, x, y)) black++;
    // Mid grey comes out as about half black dots.
    expect(black).toBeGreaterThan(100);
    expect(black).toBeLessThan(156);
  });

  it("follows the error weights on a small case", () => {
    // 100 is black with error 100: 7/16 of it lifts the right neighbour from 90 to 133.75.
    const bitmap = ditherToBits(Float32Array.from([100, 90]), 2, 1, true);
    expect([bitAt(bitmap, 0, 0), bitAt(bitmap, 1, 0)]).toEqual([true, false]);
  });
});

describe("the logo text", () => {
  it("round-trips through JSON with base64 data", () => {
    const bitmap = ditherToBits(Float32Array.from([0, 255, 0, 255, 0, 255, 0, 255, 0]), 9, 1, false);
    const text = encodeLogo(bitmap);
    expect(JSON.parse(text)).toEqual({ w: 9, h: 1, data: btoa(String.fromCharCode(0b1010_1010, 0b1000_0000)) });
    const back = decodeLogo(text)!;
    expect([back.w, back.h, [...back.bytes]]).toEqual([9, 1, [0b1010_1010, 0b1000_0000]]);
  });

  it.each(["", "not json", '{"w":0,"h":1,"data":""}', '{"w":8,"h":-1,"data":""}', '{"w":8,"h":1,"data":5}', '{"w":8,"h":1,"data":"%%"}'])(
    "does not count %j as a logo",
    (text) => {
      expect(decodeLogo(text)).toBeNull();
    },
  );
});
